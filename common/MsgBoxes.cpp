#include "common/MsgBoxes.h"

#include "common/MainFormHook.h"
#include "platform/msgbox/MsgBox.h"

#include <QApplication>

namespace modMsgbox {

QWidget* GetOwnerWindow()
{
    // A window that deletes itself when it closes (a call's popup) may go while the box is open: such a
    // window owns no box, the main window does.
    QWidget* active = QApplication::activeWindow();
    if (active && !active->testAttribute(Qt::WA_DeleteOnClose))
        return active;
    if (MainFormHook* main = mainform::hook())
        return main->hostWindow();
    // A program without a main window (the contact manager's editor opened from a call): the box is about the window
    // the user is at, and the box service holds it over that window without making it the box's parent.
    return active;
}

int MsgBoxTimeout(const QString& prompt, int style, const QString& title, int seconds)
{
    MsgBoxRequest request;
    request.prompt = prompt;
    request.style = style;
    request.title = title;
    // Computed in 32 bits: a longer time-out than 32 seconds is simply a longer time-out.
    request.timeoutMs = seconds > 0 ? seconds * 1000 : 0;
    request.owner = GetOwnerWindow();
    return MsgBox::show(request).result;
}

int MsgBoxCustom(const QString& prompt, int style, const QString& title, const QString& caption1,
                 const QString& caption2, const QString& caption3, const QString& checkText, bool& checkState)
{
    MsgBoxRequest request;
    request.prompt = prompt;
    request.style = style;
    request.title = title;
    request.captions = {caption1, caption2, caption3};
    request.checkText = checkText;
    request.checked = checkState;
    request.owner = GetOwnerWindow();
    const MsgBoxAnswer answer = MsgBox::show(request);
    checkState = answer.checked;
    return answer.result;
}

} // namespace modMsgbox

#include "common/MsgBoxes.h"

#include "common/MainFormHook.h"
#include "platform/msgbox/MsgBox.h"

#include <QApplication>

namespace modMsgbox {

QWidget* GetOwnerWindow()
{
    // The box is about the window the user is at. One that deletes itself when it closes (a call's popup) may go
    // while the box is open: the box service holds the box over it without making it the box's parent.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (MainFormHook* main = mainform::hook())
        return main->hostWindow();
    return nullptr;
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

#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

// Message-box style numbers and answers as Windows numbers them; callers store and compare these, so
// they are kept in this one place.
namespace msgbox {

enum Style : int
{
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum Result : int
{
    vbNotShown = 0, // the box could not be shown at all
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

} // namespace msgbox

// Everything that describes one box.
struct MsgBoxRequest
{
    QString prompt;
    int style = msgbox::vbOKOnly;
    QString title;                   // empty: the product name
    int timeoutMs = 0;               // above 0: the box presses its default button after this time
    std::array<QString, 3> captions; // own captions of buttons 1 to 3; empty keeps the standard caption
    QString checkText;               // empty: no check box
    bool checked = false;            // the check box's state when the box opens
    QPointer<QWidget> owner;         // window the box is modal to; may be null
};

struct MsgBoxAnswer
{
    int result = msgbox::vbNotShown;
    bool checked = false; // as the user left the check box; the incoming state when there was none
};

// The program's message boxes, on QMessageBox. A MsgBoxSeam installed by a test answers them instead
// or watches them while they are open.
class MsgBox
{
public:
    static MsgBoxAnswer show(MsgBoxRequest request);
    // A plain box: prompt, style and title; the answer's number.
    static int show(const QString& prompt, int style, const QString& title, QWidget* owner = nullptr);

    // The standard captions of the style's buttons in their order ("&Yes", "&No", ...).
    static QStringList standardCaptions(int style);
    // The answer numbers of the style's buttons in their order.
    static QList<int> buttonResults(int style);
    // The answer of the default button the style names (the first button when it names none there is).
    static int defaultResult(int style);
    // The title of boxes that name none: the program's display name.
    static QString productName();

    // A run that nobody watches (an unattended import): while a sink is set, no box is shown; each one goes
    // to the sink and is answered as a box closed without a button is (Cancel or No where it has one, else
    // its only button). An empty sink shows boxes again.
    using UnattendedSink = std::function<void(const MsgBoxRequest&)>;
    static void setUnattended(UnattendedSink sink);
};

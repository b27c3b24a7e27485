#pragma once

#include <QString>

class QWidget;

// The main program's own message boxes: one that closes itself after a time, and one with own button
// captions and a "Don't show this message again" check box. Style numbers and answers are those of
// platform/msgbox/MsgBox.h (6 Yes, 7 No).
namespace modMsgbox {

// The window of the active form, else the main window's; null when there is neither. A form that deletes itself when
// it closes (a call's popup) owns no box while there is a main window; without one, it does.
QWidget* GetOwnerWindow();

// Shows the box and presses its default button after the given seconds; an empty title is the
// product name. Returns the answer.
int MsgBoxTimeout(const QString& prompt, int style, const QString& title, int seconds);

// Captions left empty keep the standard ones; an empty check text shows no check box and leaves the
// check state as it came. The check state goes back as the user left it.
int MsgBoxCustom(const QString& prompt, int style, const QString& title, const QString& caption1,
                 const QString& caption2, const QString& caption3, const QString& checkText, bool& checkState);

} // namespace modMsgbox

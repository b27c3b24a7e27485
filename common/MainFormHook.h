#pragma once

#include <QString>

class QWidget;

// The few members of the main window that code below it reaches. The main window implements this and
// registers itself with mainform::setHook() when it is initialised (and clears it when it goes), so
// the common runtime never includes the monitor.
class MainFormHook
{
public:
    virtual ~MainFormHook() = default;
    // Hands the text to the main window's log.
    virtual void DoLogStr(const QString& text) = 0;
    // The main window itself: the owner of boxes while no other window is active.
    virtual QWidget* hostWindow() const = 0;
};

namespace mainform {

void setHook(MainFormHook* hook);
MainFormHook* hook();

// Hands the text to the main window's DoLogStr, ignoring any error raised there; false when no main
// window exists (the caller then decides where the line goes).
bool DoLogStr(const QString& text);

} // namespace mainform

#pragma once

#include <QString>
#include <QStringList>

// What plug-in loading needs of the window that hosts the plug-ins. The defaults log through the main
// window's DoLogStr (the log file when there is none), translate nothing and show the common error report;
// a window with its localisation object overrides getTranslation.
class PluginHostSite
{
public:
    virtual ~PluginHostSite() = default;

    // The main window's log (LogStr).
    virtual void LogStr(const QString& text);
    // The translation of a text, each "%s" filled in order from `params`.
    virtual QString getTranslation(const QString& text, const QStringList& params = {});
    // The error report of a failure the user must see (context text only, no error details).
    virtual void RaiseError(const QString& context, bool restartHint);
};

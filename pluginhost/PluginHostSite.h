#pragma once

#include <QString>
#include <QStringList>

// What plug-in loading needs of the window that hosts the plug-ins; the main window's plug-in link implements it.
class PluginHostSite
{
public:
    virtual ~PluginHostSite() = default;

    // The main window's log (LogStr).
    virtual void LogStr(const QString& text) = 0;
    // The translation of a text, each "%s" filled in order from `params`.
    virtual QString getTranslation(const QString& text, const QStringList& params = {}) = 0;
    // The error report of a failure the user must see (context text only, no error details).
    virtual void RaiseError(const QString& context, bool restartHint) = 0;
};

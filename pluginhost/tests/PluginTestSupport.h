#pragma once

#include "platform/com/ClassRegistry.h"
#include "pluginhost/PluginHostSite.h"
#include "pluginhost/TrafficLog.h"
#include "testsupport/TempHome.h"

#include <QStringList>

// Records what plug-in loading reports, instead of a main window.
class RecordingSite : public PluginHostSite
{
public:
    void LogStr(const QString& text) override { log << text; }
    QString getTranslation(const QString& text, const QStringList& params = {}) override
    {
        return protocol::fillParams(text, params);
    }
    void RaiseError(const QString& context, bool restartHint) override
    {
        errors << context;
        restartHints << restartHint;
    }

    QStringList log;
    QStringList errors;
    QList<bool> restartHints;
};

// A fresh settings tree and the test plug-ins' folder as the trusted one.
class PluginTest : public TempHomeTest
{
protected:
    void SetUp() override { ClassRegistry::instance().setPluginFolder(CALINDO_PLUGINHOST_TEST_PLUGIN_DIR); }
    void TearDown() override { ClassRegistry::instance().setPluginFolder(QString()); }

    RecordingSite site;
};

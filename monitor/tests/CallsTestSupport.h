#pragma once

#include "common/ErrInfo.h"
#include "monitor/calls/CallRecordHost.h"
#include "monitor/devices/TapiDeviceNames.h"
#include "testsupport/TempHome.h"

#include <QList>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

// One report that reached the error report.
struct ReportedError
{
    QString context;
    std::optional<ErrInfo> err;
    bool restartHint = false;
};

// A main window as the call record sees it: a history check box, named line devices, connection
// plug-ins by position, and a count of history refreshes.
class FakeCallHost : public CallRecordHost, public TapiDeviceNames
{
public:
    bool addToCallHistTicked() override { return ticked; }
    TapiDeviceNames& Telwick1() override { return *this; }
    QString connectionPluginName(int position) override { return plugins.value(position); }
    void refreshVisibleCallHistory() override { ++refreshes; }
    QString getDeviceName(qint32 id) override { return devices.value(id); }
    qint32 getDeviceIdFromName(const QString& name) override
    {
        for (auto it = devices.cbegin(); it != devices.cend(); ++it)
            if (it.value() == name)
                return it.key();
        return -1;
    }

    bool ticked = true;
    QMap<qint32, QString> devices;
    QMap<int, QString> plugins;
    int refreshes = 0;
};

// A fresh home with InstallDir set and data.mdb made from the shipped schema, gCallsConn open on it,
// the fake main window registered and every error report collected.
class CallsDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a database from the shipped schema (or from the given script) in the data folder.
    QString makeDatabase(const QString& fileName, const QString& script = QString());
    static QString jet(const QString& file);
    qint64 rowCount();
    // Lets the boxes of failed saves come up: they wait until the call road has gone on.
    static void letBoxesShow();

    TempHome home;
    FakeCallHost host;
    QList<ReportedError> reports;
};

#pragma once

#include "common/ErrInfo.h"
#include "monitor/automation/AutomationHost.h"

#include <QList>
#include <QStringList>
#include <functional>

// A main window for the automation object alone: it keeps its log lines and the incoming calls it is handed, runs
// onCall after each, and fails each with `failure` when told to.
class FakeAutomationHost : public AutomationHost
{
public:
    void LogStr(QString& text) override { lines << text; }
    bool StartCall(const QString&) override { return false; }
    void incomingCall(const QString& device, const QString& callerId, const QString& callerName,
                      const QString& calledId, const QString& calledName) override
    {
        if (failCalls)
            throw ErrInfo{failure, 61, QStringLiteral("Calindo"), 0};
        calls << QStringList{device, callerId, callerName, calledId, calledName};
        if (onCall)
            onCall();
    }
    void outgoingCall(const QString&, const QString&, const QString&, const QString&, const QString&) override {}
    std::optional<qint32> latestReportedCall() override { return std::nullopt; }
    std::optional<qint32> callInProgress(qint32) override { return std::nullopt; }
    void callAnswered(qint32) override {}
    void callDisconnected(qint32) override {}
    QString contactPictureFile(const QString&) override { return QString(); }

    QStringList lines;
    QList<QStringList> calls;
    std::function<void()> onCall;
    bool failCalls = false;
    // What a failing call says.
    QString failure = QStringLiteral("Disk full");
};

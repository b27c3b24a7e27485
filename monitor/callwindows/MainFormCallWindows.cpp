#include "monitor/callwindows/MainFormCallWindows.h"

#include "monitor/calls/CCall.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/MainFormCallRoads.h"

MainFormCallWindows::MainFormCallWindows(MainForm& form) : m_form(form) {}

MainFormCallWindows::~MainFormCallWindows() = default;

int MainFormCallWindows::transparencyPercent() const
{
    return callwindows::byNameHost().transparencyPercent();
}

int MainFormCallWindows::contactSource() const
{
    return callwindows::byNameHost().contactSource();
}

QString MainFormCallWindows::editContactsTag() const
{
    return callwindows::byNameHost().editContactsTag();
}

int MainFormCallWindows::autoHideValue() const
{
    return callwindows::byNameHost().autoHideValue();
}

QString MainFormCallWindows::autoHideSecondsText() const
{
    return callwindows::byNameHost().autoHideSecondsText();
}

void MainFormCallWindows::RaiseNotificationAction(QString& strAction, QWidget* popup)
{
    callwindows::byNameHost().RaiseNotificationAction(strAction, popup);
}

void MainFormCallWindows::StartCall(const QString& number)
{
    callwindows::byNameHost().StartCall(number);
}

void MainFormCallWindows::LogStr(const QString& text)
{
    callwindows::byNameHost().LogStr(text);
}

QWidget* MainFormCallWindows::hostWindow() const
{
    return &m_form;
}

std::shared_ptr<db::Connection> MainFormCallWindows::contactConnection()
{
    return callwindows::byNameHost().contactConnection();
}

void MainFormCallWindows::DisplayOutlookItem(const QString& entryId)
{
    callwindows::byNameHost().DisplayOutlookItem(entryId);
}

QObject* MainFormCallWindows::NewOutlookContact()
{
    return callwindows::byNameHost().NewOutlookContact();
}

std::shared_ptr<db::Connection> MainFormCallWindows::callsConnection()
{
    return gCallsConn;
}

QObject* MainFormCallWindows::newCallRecord(QObject* parent)
{
    return new CCall(parent);
}

bool MainFormCallWindows::LookupNumber(QString& number, QString& guid, QString& name, QString& picture, QString& extra)
{
    QObject* contact = nullptr;
    return m_form.callRoads().LookupNumber(number, guid, name, picture, extra, contact);
}

bool MainFormCallWindows::Active()
{
    return m_form.Active();
}

QObject* MainFormCallWindows::OutlookItemById(const QString&)
{
    return nullptr;
}

QString MainFormCallWindows::OutlookContactPhoto(const QString&)
{
    return QString();
}

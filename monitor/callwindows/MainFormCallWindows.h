#pragma once

#include "callwindows/CallWindowsHost.h"

#include <QHash>
#include <memory>

class MainForm;
namespace outlook {
class OutlookItem;
}

// The main window as the call windows' host: the popup's members keep their by-name ways, and the call
// history and details windows get the calls database, detached call records, the number lookup and the
// monitor's state from the window itself. Registered with callwindows::setHost() while the window lives.
class MainFormCallWindows : public CallWindowsHost
{
public:
    explicit MainFormCallWindows(MainForm& form);
    ~MainFormCallWindows() override;

    int transparencyPercent() const override;
    int contactSource() const override;
    QString editContactsTag() const override;
    int autoHideValue() const override;
    QString autoHideSecondsText() const override;
    void RaiseNotificationAction(QString& strAction, QWidget* popup) override;
    void StartCall(const QString& number) override;
    void LogStr(const QString& text) override;
    QWidget* hostWindow() const override;
    std::shared_ptr<db::Connection> contactConnection() override;
    void DisplayOutlookItem(const QString& entryId) override;
    QObject* NewOutlookContact() override;

    std::shared_ptr<db::Connection> callsConnection() override;
    QObject* newCallRecord(QObject* parent) override;
    // Through the call roads' lookup (the chosen contact source, then reverse lookup).
    void LookupNumberLater(const QString& number, std::function<void(const PartyLookup&)> done) override;
    bool Active() override;
    // The address book's item; the host keeps one per entry id for the program run, so a window may hold it
    // while the host lives. Null for an unknown id or without an address book.
    QObject* OutlookItemById(const QString& entryId) override;
    // The contact's picture, saved as a file in the private temporary folder (or the attachment's own file).
    QString OutlookContactPhoto(const QString& entryId) override;

private:
    MainForm& m_form;
    QHash<QString, std::shared_ptr<outlook::OutlookItem>> m_outlookItems;
};

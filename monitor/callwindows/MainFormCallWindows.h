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
    // Shows an item the store knows no place of once it is found off the window's thread, or says that it is not
    // there.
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
    // Looked for off the window's thread (the contact link's findOutlookItemLater) where the store knows no place.
    void OutlookItemLater(const QString& entryId, std::function<void(QObject* item)> done) override;
    // The contact's picture, saved as a file in the private temporary folder (or the attachment's own file).
    QString OutlookContactPhoto(const QString& entryId) override;

private:
    // An item handed out: the one given before stays the one given, so that a window holding it never sees it
    // deleted under it.
    QObject* keep(const QString& entryId, std::unique_ptr<outlook::OutlookItem> item);

    MainForm& m_form;
    QHash<QString, std::shared_ptr<outlook::OutlookItem>> m_outlookItems;
    // Gone with the host, so that an item found later is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

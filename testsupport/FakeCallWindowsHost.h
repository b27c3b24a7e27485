#pragma once

#include "callwindows/CallWindowsHost.h"
#include "platform/db/Connection.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

// A main window as the call windows see it: settable control values, and a journal of what the windows
// asked of it.
class FakeCallWindowsHost : public CallWindowsHost
{
public:
    int transparency = 0;
    int source = 0;
    QString editTag;
    int autoHide = 0;
    QString autoHideSeconds = QStringLiteral("10");
    QWidget* window = nullptr;

    // What RaiseNotificationAction does with the text (default: leaves it).
    std::function<void(QString&)> onAction;
    QStringList actions;
    QStringList startedCalls;
    QStringList logLines;
    QStringList displayedItems;
    std::vector<QObject*> createdContacts;
    std::shared_ptr<db::Connection> conn = db::Connection::create();

    int transparencyPercent() const override { return transparency; }
    int contactSource() const override { return source; }
    QString editContactsTag() const override { return editTag; }
    int autoHideValue() const override { return autoHide; }
    QString autoHideSecondsText() const override { return autoHideSeconds; }
    QWidget* actionPopup = nullptr;
    void RaiseNotificationAction(QString& strAction, QWidget* popup) override
    {
        actions << strAction;
        actionPopup = popup;
        if (onAction)
            onAction(strAction);
    }
    void StartCall(const QString& number) override { startedCalls << number; }
    void LogStr(const QString& text) override { logLines << text; }
    QWidget* hostWindow() const override { return window; }
    std::shared_ptr<db::Connection> contactConnection() override { return conn; }
    void DisplayOutlookItem(const QString& entryId) override { displayedItems << entryId; }
    // Makes the new card instead of a plain object (a real address book's card, to be saved).
    std::function<QObject*()> newContact;
    QObject* NewOutlookContact() override
    {
        if (newContact) {
            QObject* card = newContact();
            createdContacts.push_back(card);
            return card;
        }
        auto* item = new QObject();
        item->setProperty("EntryID", QStringLiteral("NEW-ENTRY"));
        item->setProperty("lastName", QString());
        item->setProperty("HomeTelephoneNumber", QString());
        createdContacts.push_back(item);
        return item;
    }
    // The history and details windows' needs.
    std::shared_ptr<db::Connection> calls;
    std::function<QObject*(QObject*)> makeCallRecord;
    std::function<bool(QString&, QString&, QString&, QString&, QString&)> lookup;
    QStringList lookedUp;
    bool active = true;
    std::function<QObject*(const QString&)> outlookItem;
    QHash<QString, QString> outlookPhotos;

    std::shared_ptr<db::Connection> callsConnection() override { return calls; }
    QObject* newCallRecord(QObject* parent) override { return makeCallRecord ? makeCallRecord(parent) : nullptr; }
    // Answers within the call, unless answerLater holds the answers back until the test lets them go.
    void LookupNumberLater(const QString& number, std::function<void(const PartyLookup&)> done) override
    {
        lookedUp << number;
        PartyLookup answer;
        answer.number = number;
        QString picture;
        answer.found = lookup && lookup(answer.number, answer.guid, answer.name, picture, answer.extra);
        if (answerLater)
            heldAnswers.push_back([done, answer] { done(answer); });
        else
            done(answer);
    }
    bool answerLater = false;
    std::vector<std::function<void()>> heldAnswers;
    bool Active() override { return active; }
    QObject* OutlookItemById(const QString& entryId) override { return outlookItem ? outlookItem(entryId) : nullptr; }
    // At once, unless itemsLater holds the answers back (as a look off the window's thread) until the test lets them
    // go.
    void OutlookItemLater(const QString& entryId, std::function<void(QObject*)> done) override
    {
        if (!itemsLater) {
            done(OutlookItemById(entryId));
            return;
        }
        heldItems.push_back([this, entryId, done] { done(OutlookItemById(entryId)); });
    }
    bool itemsLater = false;
    std::vector<std::function<void()>> heldItems;
    QString OutlookContactPhoto(const QString& entryId) override { return outlookPhotos.value(entryId); }

    ~FakeCallWindowsHost() override
    {
        for (QObject* item : createdContacts)
            delete item;
    }
};

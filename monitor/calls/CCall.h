#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include <optional>

namespace db {
class Connection;
class DbError;
} // namespace db

// One telephone call: queued in colCalls while it is in progress, or a detached record loaded from its
// row of table Calls. Members are also reachable by name (properties and invokable methods), as the
// main window's lookup steps, the journal and the call simulator use them.
class CCall : public QObject, public std::enable_shared_from_this<CCall>
{
    Q_OBJECT
    Q_PROPERTY(QString OriginalCalledID MEMBER OriginalCalledID)
    Q_PROPERTY(QString OriginalCallerID MEMBER OriginalCallerID)
    Q_PROPERTY(qint32 lDeviceID MEMBER lDeviceID)
    Q_PROPERTY(bool Outgoing MEMBER Outgoing)
    Q_PROPERTY(QString CallerGUID MEMBER CallerGUID)
    Q_PROPERTY(QString CallerName MEMBER CallerName)
    Q_PROPERTY(QString CallerExtra MEMBER CallerExtra)
    Q_PROPERTY(QString CalledGUID MEMBER CalledGUID)
    Q_PROPERTY(QString CalledName MEMBER CalledName)
    Q_PROPERTY(QString CalledExtra MEMBER CalledExtra)
    Q_PROPERTY(QDateTime CallStart MEMBER CallStart)
    Q_PROPERTY(QDateTime CallEnd MEMBER CallEnd)
    Q_PROPERTY(QObject* OutlookContact READ outlookContact WRITE setOutlookContact)
    Q_PROPERTY(QObject* OutlookJournalEntry READ outlookJournalEntry WRITE setOutlookJournalEntry)
    Q_PROPERTY(QString CallID MEMBER CallID)
    Q_PROPERTY(qint32 DBCallID MEMBER DBCallID)
    Q_PROPERTY(QString PictureFilename MEMBER PictureFilename)
    Q_PROPERTY(QString CallerID READ CallerID WRITE setCallerID)
    Q_PROPERTY(QString CalledID READ CalledID WRITE setCalledID)
    Q_PROPERTY(bool IsConnected READ IsConnected WRITE setIsConnected)
    Q_PROPERTY(bool Showing READ Showing)
    Q_PROPERTY(bool Answered READ Answered)

public:
    explicit CCall(QObject* parent = nullptr);

    // The numbers exactly as the line, plug-in or client reported them.
    QString OriginalCalledID;
    QString OriginalCallerID;
    // A TAPI line (below 1000) or 1000 + the position of a connection plug-in.
    qint32 lDeviceID = 0;
    // The device name a reporter gave that is neither a line nor a connection plug-in (an automation client's own
    // name for its device): the call is shown and stored under it. Empty otherwise.
    QString ReporterDevice;
    bool Outgoing = false;
    QString CallerGUID;
    QString CallerName;
    QString CallerExtra;
    QString CalledGUID;
    QString CalledName;
    QString CalledExtra;
    // A null QDateTime stands for the zero date.
    QDateTime CallStart;
    QDateTime CallEnd;
    // The call's address-book items. An item without an owner that is given to the record through its
    // setters lives as long as the record, so it goes with the call.
    QPointer<QObject> OutlookContact;
    QPointer<QObject> OutlookJournalEntry;
    // The queue identifier as decimal text; log lines about the call begin with "[" CallID "] ".
    QString CallID;
    // Key of the call's row in table Calls; 0 until the call is stored.
    qint32 DBCallID = 0;
    QString PictureFilename;
    // The popup showing this call, if any.
    QPointer<QWidget> frmNotification;
    // The user rejected the call: a line takes it only to drop it, so its answer is nobody's and the call stays
    // not answered.
    bool Rejected = false;

    // Marks the call answered and connected and stores it.
    Q_INVOKABLE void AnswerCall();
    QString CallerID() const;
    void setCallerID(const QString& value);
    QString CalledID() const;
    void setCalledID(const QString& value);
    // Unloads the call's popup, if it has one (the popup saves its place and fades out), and forgets it.
    Q_INVOKABLE void HideNotification();
    // Stores the call in its row of table Calls, creating the row the first time; errors are reported,
    // never thrown. The database is never waited for on the call road: a save that fails is tried again
    // in the background (CallSaveRetry) with the times the call really had, and only the first failure
    // of an outage comes up in a box, after the call road has gone on.
    Q_INVOKABLE void SaveCall();
    // Writes only the parties' numbers, names, keys and extra texts to the stored row, never the call's
    // end (the details window's save): 1 saved, 0 the row has gone, -1 an error (reported).
    Q_INVOKABLE int SaveParties();
    // Fills the record from the row with this key; false (record unchanged) when there is none. Errors
    // of the database go to the caller as db::DbError.
    Q_INVOKABLE bool LoadCall(qint32 dbID);
    void setIsConnected(bool value) { m_isConnected = value; }
    bool IsConnected() const { return m_isConnected; }
    bool Showing() const { return m_showing; }
    bool Answered() const { return m_answered; }
    // Takes the action link with this caption off the call's popup, if it shows one.
    void RemoveNotificationAction(const QString& caption, const QString& shownInstead = QString());
    // Opens a new popup for the call and keeps it in frmNotification. An earlier popup of the call is
    // not hidden here: a caller showing the call again hides it first.
    Q_INVOKABLE void ShowCall(const QString& CallerID, const QString& CalledID, const QString& firstName,
                              const QString& lastName, const QString& sExtra, const QString& pathToPic,
                              const QString& strActions, QObject* oContact);

    // The call has a row in table Calls.
    bool isStored() const { return m_stored; }

    QObject* outlookContact() const { return OutlookContact; }
    void setOutlookContact(QObject* item)
    {
        adopt(item);
        OutlookContact = item;
    }
    QObject* outlookJournalEntry() const { return OutlookJournalEntry; }
    void setOutlookJournalEntry(QObject* item)
    {
        adopt(item);
        OutlookJournalEntry = item;
    }

private:
    void adopt(QObject* item)
    {
        if (item && !item->parent() && item != this)
            item->setParent(this);
    }
    // The call has been answered and is over: its row gets its end.
    bool endsNow() const { return !m_isConnected && m_answered; }
    // Writes the row (with `texts` when already read by the caller); false when the stored row has gone
    // (nothing more happens then).
    bool saveRow(std::optional<QVariantList> texts);
    // The row's texts and flags as a save writes them, each cut to its column.
    QVariantList rowTexts(db::Connection& conn);
    void saveFailed(const db::DbError& failure);

    // The call's own start (the first attempt to store it) and end (when it was first seen ended): a row
    // written late still gets them, not the time of the write.
    QDateTime m_rowStart;
    QDateTime m_rowEnd;
    bool m_saveFailed = false;

    QString m_callerID;
    QString m_calledID;
    bool m_isConnected = false;
    bool m_answered = false;
    bool m_showing = false;
    bool m_stored = false;
    // The calls database file the row went to (CallsDatabase::fileGeneration); a row in a file that was
    // removed since is written again into the new one.
    int m_storedGeneration = 0;
    // What rowTexts gave when the row was last written by SaveCall; empty when not known.
    QVariantList m_savedTexts;
};

#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The Skype client as the contact manager's import reaches it: attach, a connection status, and the
// friend list. There is no Skype client on this system; the friend list is a JSON file (an array of
// {"handle", "fullName", "country", "phoneHome", "phoneOffice", "phoneMobile"}) whose path the setting
// HKCU SOFTWARE\skype\phone SkypePath names. A readable list is a client that is online.
namespace skype {

// The class identifier callers create the client by, and a ProgID for the same class.
inline const QString kClassId = QStringLiteral("{830690FC-BF2F-47A6-AC2D-330BCB402664}");
inline const QString kProgId = QStringLiteral("Calindo.SkypeClient");

// Where the friend list's path is set: a key of Skype's own, which the installer's settings import also takes.
inline const QString kSettingsKey = QStringLiteral("SOFTWARE\\skype\\phone");
inline const QString kPathValue = QStringLiteral("SkypePath");

// Connection status values.
constexpr int kStatusUnknown = -1;   // not attached yet
constexpr int kStatusNotRunning = 0; // no friend list named, or the file is missing
constexpr int kStatusUnreadable = 1; // the file is there but is no friend list
constexpr int kStatusOnline = 3;

// Files larger than this are refused unread: a friend list of thousands stays far below it.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The path the setting names; empty when it is not set.
QString friendsFilePath();
// True when the setting names a file: Skype counts as installed (the import menu shows).
bool isInstalled();
// Registers the client class with the class registry (once; later calls do nothing).
void registerClass();

class User : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Handle READ Handle)
    Q_PROPERTY(QString FullName READ FullName)
    Q_PROPERTY(QString Country READ Country)
    Q_PROPERTY(QString PhoneHome READ PhoneHome)
    Q_PROPERTY(QString PhoneOffice READ PhoneOffice)
    Q_PROPERTY(QString PhoneMobile READ PhoneMobile)

public:
    struct Fields
    {
        QString handle, fullName, country, phoneHome, phoneOffice, phoneMobile;
    };
    explicit User(Fields fields, QObject* parent = nullptr) : QObject(parent), m_fields(std::move(fields)) {}

    QString Handle() const { return m_fields.handle; }
    QString FullName() const { return m_fields.fullName; }
    QString Country() const { return m_fields.country; }
    QString PhoneHome() const { return m_fields.phoneHome; }
    QString PhoneOffice() const { return m_fields.phoneOffice; }
    QString PhoneMobile() const { return m_fields.phoneMobile; }

private:
    Fields m_fields;
};

// The friends as read at attach, in file order.
class UserCollection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    explicit UserCollection(QList<User::Fields> users, QObject* parent = nullptr);
    int Count() const { return int(m_users.size()); }
    // By position from 1 (the enumeration's order); a new object owned by the caller. ComError outside
    // 1..Count.
    User* Item(int position) const;

private:
    QList<User::Fields> m_users;
};

class Skype : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int AttachmentStatus READ AttachmentStatus)

public:
    explicit Skype(QObject* parent = nullptr);

    // Reads the friend list now (the wait flag changes nothing: reading the file is the whole attach).
    // The status tells how it went; it never throws.
    Q_INVOKABLE void Attach(int protocol = 5, bool wait = true);
    int AttachmentStatus() const { return m_status; }
    // Why the status is not online: names the file and, for a file that is no friend list, the reason.
    QString lastError() const { return m_error; }
    // The friend list read at the last attach; a new object owned by the caller.
    UserCollection* Friends() const;

private:
    int m_status = kStatusUnknown;
    QString m_error;
    QList<User::Fields> m_friends;
};

} // namespace skype

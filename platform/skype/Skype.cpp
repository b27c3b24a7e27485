/*
 * Reads a friend list from the JSON file that a current-user registry setting names, and serves it
 * through COM-style objects. Attach looks up the path, checks the file's presence and size, parses
 * it and requires a top-level array, then stores each entry's six texts after cleaning and cutting
 * them. The status and error text record how far it got. Friends copies the stored list into a new
 * UserCollection, whose Item hands out a new User for each position asked. registerClass makes the
 * class creatable by its identifier through the class registry.
 */
#include "platform/skype/Skype.h"

#include "platform/ansi/Ansi.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/registry/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace skype {

QString friendsFilePath()
{
    const auto value = registry::queryValue(registry::HKEY_CURRENT_USER, kSettingsKey, kPathValue);
    // Only string value types count as a path; a missing value or any other type reads as no path
    // set.
    if (!value || (value->type != registry::REG_SZ && value->type != registry::REG_EXPAND_SZ))
        return QString();
    QByteArray data = value->data;
    // The stored bytes may end in a NUL terminator, as the tests write them. Cutting at the first
    // NUL drops it, and a value without one keeps all its bytes.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    // Trimming makes a setting of only spaces read as empty, so isInstalled is false for it.
    return ansi::fromUtf8OrAnsi(data).trimmed();
}

bool isInstalled()
{
    return !friendsFilePath().isEmpty();
}

void registerClass()
{
    // A function-local static is initialised exactly once, even with concurrent callers, so
    // repeated calls never register the class twice.
    static const bool once = [] {
        ClassRegistry::instance().registerClass(kProgId, kClassId, [] { return new Skype; });
        return true;
    }();
    (void)once;
}

UserCollection::UserCollection(QList<User::Fields> users, QObject* parent) : QObject(parent), m_users(std::move(users))
{
}

User* UserCollection::Item(int position) const
{
    // Positions run from 1, so both 0 and Count + 1 throw error 9.
    if (position < 1 || position > m_users.size())
        throw ComError(9, QStringLiteral("Subscript out of range"), QStringLiteral("Skype"));
    return new User(m_users[position - 1]);
}

Skype::Skype(QObject* parent) : QObject(parent) {}

void Skype::Attach(int, bool)
{
    // Both are cleared first so that a failed re-attach leaves no friends or message from an
    // earlier attach; each failure path below sets only the status and the message.
    m_friends.clear();
    m_error.clear();
    const QString path = friendsFilePath();
    if (path.isEmpty()) {
        m_status = kStatusNotRunning;
        m_error = QStringLiteral("No friend list is set up (SkypePath).");
        return;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_status = kStatusNotRunning;
        m_error = QStringLiteral("%1: the file does not exist.").arg(path);
        return;
    }
    auto unreadable = [&](const QString& why) {
        m_status = kStatusUnreadable;
        m_error = QStringLiteral("%1: %2").arg(path, why);
    };
    // The measured size is checked before opening so that an oversized file is never read.
    if (info.size() > kMaxFileSize)
        return unreadable(QStringLiteral("the file is larger than %1 bytes.").arg(kMaxFileSize));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    // Read no more than the limit even when the file grew after it was measured.
    const QByteArray data = file.read(kMaxFileSize + 1);
    // Reading one byte past the limit tells a file of exactly kMaxFileSize bytes (accepted) from a
    // larger one (refused).
    if (data.size() > kMaxFileSize)
        return unreadable(QStringLiteral("the file is larger than %1 bytes.").arg(kMaxFileSize));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return unreadable(QStringLiteral("%1 at offset %2.").arg(error.errorString()).arg(error.offset));
    if (!doc.isArray())
        return unreadable(QStringLiteral("the friend list is not a JSON array."));
    const QJsonArray array = doc.array();
    m_friends.reserve(array.size());
    for (const QJsonValue& entry : array) {
        // Anything but an object is a friend without a handle: the import reports it alone.
        const QJsonObject o = entry.toObject();
        // The friends choose these texts themselves: cleaned and cut to their columns as they come in. A number is
        // cut only past what can still be read as one: the import stores it in its column as the same number.
        const auto text = [&o](const char* key) {
            return plaintext::outsideText(o.value(QLatin1String(key)).toString(), fieldsize::kLongText);
        };
        const auto number = [&o](const char* key) {
            return plaintext::outsideNumber(o.value(QLatin1String(key)).toString(), fieldsize::kNumberAsItCame);
        };
        m_friends.append({text("handle"), text("fullName"), text("country"), number("phoneHome"), number("phoneOffice"),
                          number("phoneMobile")});
    }
    // The status becomes online only after every entry is stored; an empty array gives online with
    // no friends.
    m_status = kStatusOnline;
}

UserCollection* Skype::Friends() const
{
    // The collection gets its own copy, so a later Attach does not change collections already
    // handed out.
    return new UserCollection(m_friends);
}

} // namespace skype

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace db {

// An ADO-style connection string: "key=value" pairs joined by ";", a value optionally in double or single
// quotes (a doubled quote inside stands for one). Keys compare without regard to case; their order is kept.
class ConnectionString
{
public:
    // Nothing when the text is not a connection string (a part without "=", an unclosed quote, an empty key).
    static std::optional<ConnectionString> parse(const QString& text);

    QString value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    // The file that a Jet-style string names; the SQLite database to open.
    QString dataSource() const { return value(QStringLiteral("Data Source")); }

    // The secret of the string (Password, Pwd or a provider's "...Database Password"), empty when none.
    QString password() const;
    // The same string without its secret keys.
    ConnectionString withoutPassword() const;

    QString toString() const;

    // A new connection string to the database file, as the connection dialog builds one.
    static QString forFile(const QString& file);
    // What a user typed where a connection string goes: a connection string stays as it is; a file's path (as
    // a file manager copies it: absolute, "~/...", quoted or as a file:// address) becomes a string naming it.
    static QString fromTyped(const QString& text);

    // The text with the value of every secret key replaced by asterisks, for messages and logs. A text
    // that does not parse is masked from the first secret key onwards, so nothing after it shows.
    static QString masked(const QString& text);
    static bool isSecretKey(const QString& key);

private:
    QList<QPair<QString, QString>> m_pairs;
};

} // namespace db

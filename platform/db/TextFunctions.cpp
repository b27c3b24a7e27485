#include "platform/db/TextFunctions.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QCollator>
#include <QLocale>
#include <QSqlDriver>
#include <QString>
#include <algorithm>
#include <sqlite3.h>
#include <string>

namespace db {

namespace {

// Matches case-folded UTF-32 text; "%" matches any run, "_" one character. The last "%" seen is the only
// point to come back to, so the work stays linear in practice.
bool matchFolded(const std::u32string& value, const std::u32string& pattern)
{
    size_t v = 0;
    size_t p = 0;
    size_t starP = std::u32string::npos;
    size_t starV = 0;
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == U'%') {
            starP = p++;
            starV = v;
        } else if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == value[v])) {
            ++p;
            ++v;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

std::u32string folded(const QString& text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4())
        out.push_back(QChar::toCaseFolded(c));
    return out;
}

bool isAscii(const unsigned char* text, int size)
{
    for (int i = 0; i < size; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

// Plain ASCII on both sides (the common case) is matched on the bytes without converting anything.
bool matchAscii(const unsigned char* value, int valueSize, const unsigned char* pattern, int patternSize)
{
    const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); };
    int v = 0;
    int p = 0;
    int starP = -1;
    int starV = 0;
    while (v < valueSize) {
        if (p < patternSize && pattern[p] == '%') {
            starP = p++;
            starV = v;
        } else if (p < patternSize && (pattern[p] == '_' || lower(pattern[p]) == lower(value[v]))) {
            ++p;
            ++v;
        } else if (starP >= 0) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < patternSize && pattern[p] == '%')
        ++p;
    return p == patternSize;
}

void sqlLike(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* value = sqlite3_value_text(argv[0]);
    const int valueSize = sqlite3_value_bytes(argv[0]);
    const auto* pattern = sqlite3_value_text(argv[1]);
    const int patternSize = sqlite3_value_bytes(argv[1]);
    if (!value || !pattern) {
        sqlite3_result_null(context);
        return;
    }
    bool match;
    if (isAscii(value, valueSize) && isAscii(pattern, patternSize))
        match = matchAscii(value, valueSize, pattern, patternSize);
    else
        match = matchFolded(folded(QString::fromUtf8(reinterpret_cast<const char*>(value), valueSize)),
                            folded(QString::fromUtf8(reinterpret_cast<const char*>(pattern), patternSize)));
    sqlite3_result_int(context, match ? 1 : 0);
}

// calindo_begins(value, prefix): whether the value's text begins with the prefix, case ignored for every letter as
// QString::startsWith ignores it; a Null value begins with nothing.
void sqlBegins(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* value = sqlite3_value_text(argv[0]);
    const int valueSize = sqlite3_value_bytes(argv[0]);
    const auto* prefix = sqlite3_value_text(argv[1]);
    const int prefixSize = sqlite3_value_bytes(argv[1]);
    if (!value || !prefix) {
        sqlite3_result_int(context, 0);
        return;
    }
    if (isAscii(prefix, prefixSize) && isAscii(value, std::min(valueSize, prefixSize))) {
        // A letter outside ASCII in the value past the prefix's length cannot change the answer.
        const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); };
        bool match = valueSize >= prefixSize;
        for (int i = 0; match && i < prefixSize; ++i)
            match = lower(value[i]) == lower(prefix[i]);
        sqlite3_result_int(context, match ? 1 : 0);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value), valueSize);
    const QString start = QString::fromUtf8(reinterpret_cast<const char*>(prefix), prefixSize);
    sqlite3_result_int(context, text.startsWith(start, Qt::CaseInsensitive) ? 1 : 0);
}

} // namespace

bool likeFolded(const QString& value, const QString& pattern)
{
    return matchFolded(folded(value), folded(pattern));
}

namespace {

sqlite3* sqliteHandle(Connection& connection)
{
    if (!connection.isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    const QVariant handle = connection.database().driver()->handle();
    sqlite3* db = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        throw DbError(QStringLiteral("The database driver offers no SQLite handle."));
    return db;
}

// SQLite hands the text over in UTF-16 of the machine's byte order, which QCollator compares without a copy.
int compareInLocale(void* collator, int leftBytes, const void* left, int rightBytes, const void* right)
{
    return static_cast<QCollator*>(collator)->compare(static_cast<const QChar*>(left), leftBytes / 2,
                                                      static_cast<const QChar*>(right), rightBytes / 2);
}

void deleteCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

} // namespace

void registerFunction(Connection& connection, const char* name, int arguments, SqlFunction function)
{
    sqlite3* db = sqliteHandle(connection);
    const int rc = sqlite3_create_function_v2(db, name, arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
}

void registerLocaleCollation(Connection& connection)
{
    sqlite3* db = sqliteHandle(connection);
    // A desktop without a language set (the C locale) would compare character codes again: it gets the order
    // Unicode gives every language that has none of its own.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    auto* collator = new QCollator(locale);
    const int rc =
        sqlite3_create_collation_v2(db, kLocaleCollation, SQLITE_UTF16, collator, &compareInLocale, &deleteCollator);
    if (rc != SQLITE_OK) {
        // SQLite calls the destructor only for a collation it took.
        delete collator;
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
    }
}

void registerTextFunctions(Connection& connection)
{
    registerFunction(connection, "calindo_like", 2, &sqlLike);
    registerFunction(connection, "calindo_begins", 2, &sqlBegins);
}

} // namespace db

/*
 * Translates the program's texts through a language database. The database is either an SQLite
 * language table opened through Qt SQL or a text language database in profile format.
 * OpenLanguageDatabase loads it into two parallel arrays of native and foreign texts, which for a
 * table are sorted by native text. getTranslation looks a text up there by binary search, or scans
 * the table row by row; in Debug mode a phrase the table lacks is added to it. getTranslation also
 * does the text-width test padding, fills in "%s" parameters and converts "{\r}" and "{\n}"
 * markers; GetS and TranslateString build on it. Errors travel as ErrInfo, are caught at the
 * public methods and leave their text in m_errDescription. CloseLanguageDatabase releases the
 * named connection and clears all loaded state.
 */
#include "common/LocGuru.h"

#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "platform/ansi/Ansi.h"

#include <QAtomicInteger>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <stdexcept>

namespace {

// Descriptions of the application errors thrown by readTextLanguage and ExportOneString, all with
// the number kApplicationErrorBase.
const QString kNotValidTextDb = QStringLiteral("Not a valid Text Language Database");
const QString kLanguageNotFound = QStringLiteral("Language not found in Language Database");
const QString kTextExportRefused = QStringLiteral("Text can only be exported to an Access Language Database");
constexpr int kApplicationErrorBase = static_cast<int>(0x80040000u);

// Builds the ErrInfo thrown inside this file, always with the source "LocGuru"; the public methods
// catch it and keep its description in m_errDescription.
ErrInfo error(int number, const QString& description)
{
    ErrInfo e;
    e.number = number;
    e.description = description;
    e.source = QStringLiteral("LocGuru");
    return e;
}

// The leading numeric part of a text, as the old number reader took it ("12abc" is 12, "x" is 0).
double leadingNumber(const QString& text)
{
    // Skips spaces and tabs, then takes an optional sign, digits, an optional fraction, and an
    // exponent only when digits follow it: "  -3.5x" gives -3.5 and "1e" gives 1, because the bare
    // "e" is left out.
    int i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit())
            ++i;
    }
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < text.size() && text[j].isDigit()) {
            while (j < text.size() && text[j].isDigit())
                ++j;
            i = j;
        }
    }
    // An empty span or a lone sign or dot does not convert, and gives 0.
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

// Rounded to a whole number, halves to the even neighbour.
long long roundEven(double value)
{
    // nearbyint follows the default rounding mode, to nearest with halves to even, so 2.5 becomes
    // 2 and 3.5 becomes 4.
    return static_cast<long long>(std::nearbyint(value));
}

// Leading number rounded: "12.5kb" gives 12 and "13.5" gives 14.
long long leadingWhole(const QString& text)
{
    return roundEven(leadingNumber(text));
}

// A value as text the way the regional settings show it; Null cannot become text.
QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        throw error(94, QStringLiteral("Invalid use of Null"));
    // The system locale without group separators, so 1234.5 becomes "1234.5", or "1234,5" where
    // the comma is the decimal sign, and never "1,234.5".
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // 'g' format with 7 significant digits for a float and 15 for a double.
        return locale.toString(value.toDouble(), 'g', value.typeId() == QMetaType::Float ? 7 : 15);
    case QMetaType::QDateTime:
        return basFuncs::GeneralDate(value.toDateTime());
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        break;
    }
    // Any other type uses QVariant's own string conversion; a type without one raises error 13.
    if (!value.canConvert<QString>())
        throw error(13, QStringLiteral("Type mismatch"));
    return value.toString();
}

// Plug-in modules carry their own copy of this class in the host's process, where Qt SQL's connection
// names are shared: the counter's address tells the copies apart.
QString connectionNameFor()
{
    // The static counter serves twice: its address is printed in hex to tell the copies apart, and
    // its value grows with every call, so each open gets a fresh name such as
    // "LocGuru-<address>-3".
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("LocGuru-%1-%2").arg(reinterpret_cast<quintptr>(&counter), 0, 16).arg(++counter);
}

// The header section of a text language database, read like the old profile-string reader: section
// and key names without regard to case, values trimmed, unquoted and cut to 254 characters.
class ProfileSection
{
public:
    // Only the first occurrence of the wanted section is read: the first bracket line after it
    // ends the scan. Lines without "=", or with "=" as the first character, are ignored.
    ProfileSection(const QList<QByteArray>& lines, const QString& section)
    {
        bool inside = false;
        bool seen = false;
        for (const QByteArray& raw : lines) {
            const QString line = ansi::toUnicode(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                const qsizetype close = line.indexOf(QLatin1Char(']'));
                // A bracket line without "]" takes the whole rest of the line as the section name.
                const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
                if (seen && inside)
                    break;
                inside = name.compare(section, Qt::CaseInsensitive) == 0;
                seen = seen || inside;
                continue;
            }
            if (!inside)
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed().toLower();
            // When a key repeats, its first value is kept.
            if (m_values.contains(key))
                continue;
            QString value = line.mid(eq + 1).trimmed();
            // Quotes are stripped only when the same quote opens and closes the value: 'abc'
            // becomes abc, but a value opened with ' and closed with " stays as it is.
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m_values.insert(key, value.left(254));
        }
    }
    // Keys are stored lower-cased, so lookups ignore case; a missing key gives an empty string,
    // and number() then gives 0.
    QString value(const QString& key) const { return m_values.value(key.toLower()); }
    long long number(const QString& key) const { return leadingWhole(value(key)); }

private:
    QHash<QString, QString> m_values;
};

// Splits the file into lines with the byte position of each line's start; CR LF and lone LF both end
// a line.
struct FileLines
{
    QList<QByteArray> lines;
    QList<qsizetype> starts;
};

// The start positions are byte offsets into the file, which readTextLanguage matches against the
// offsets in the header. "a\r\nb" gives the lines "a" and "b", starting at 0 and 3; a final
// newline adds no empty line, because the loop ends at the last byte.
FileLines splitLines(const QByteArray& bytes)
{
    FileLines result;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        result.lines.append(line);
        result.starts.append(pos);
        pos = next;
    }
    return result;
}

} // namespace

LocGuru::LocGuru(QObject* parent) : QObject(parent)
{
    // The default list of properties, split into m_colProperties by setSProperties.
    setSProperties(QStringLiteral("Caption,ToolTipText"));
}

LocGuru::~LocGuru()
{
    CloseLanguageDatabase();
}

// Matches the system locale's language and territory against the table; any locale not listed
// gives 127.
int LocGuru::LocaleID() const
{
    // Windows' identifiers of the locales the language menu offers, and a few neighbours.
    struct Entry
    {
        QLocale::Language language;
        QLocale::Territory territory;
        int lcid;
    };
    static const Entry entries[] = {
        {QLocale::English, QLocale::UnitedStates, 1033},   {QLocale::English, QLocale::UnitedKingdom, 2057},
        {QLocale::German, QLocale::Germany, 1031},         {QLocale::German, QLocale::Switzerland, 2055},
        {QLocale::German, QLocale::Austria, 3079},         {QLocale::Dutch, QLocale::Netherlands, 1043},
        {QLocale::Dutch, QLocale::Belgium, 2067},          {QLocale::French, QLocale::France, 1036},
        {QLocale::French, QLocale::Belgium, 2060},         {QLocale::French, QLocale::Switzerland, 4108},
        {QLocale::NorwegianBokmal, QLocale::Norway, 1044}, {QLocale::Swedish, QLocale::Sweden, 1053},
        {QLocale::Spanish, QLocale::Spain, 3082},
    };
    const QLocale system = QLocale::system();
    for (const Entry& e : entries)
        if (e.language == system.language() && e.territory == system.territory())
            return e.lcid;
    return 127;
}

void LocGuru::setSPadChar(const QString& sNewChar)
{
    // An empty value gives "W" and a longer one keeps only its first character, so the width
    // test's padding always has a character to repeat.
    m_padChar = sNewChar.isEmpty() ? QStringLiteral("W") : sNewChar.left(1);
}

void LocGuru::setSProperties(const QString& sNewProps)
{
    // Tokens are read until the first empty one, so "a,,b" yields only "a": after "a", the rest
    // ",b" starts with the separator, which ends an empty token.
    m_properties = sNewProps;
    m_colProperties.clear();
    QString rest = sNewProps;
    for (;;) {
        const QString token = GetToken(rest, QStringLiteral(",")).trimmed();
        if (token.isEmpty())
            break;
        m_colProperties.append(token);
    }
}

void LocGuru::setSTagExclude(const QString& sExclude)
{
    m_tagExclude = sExclude;
}

QString LocGuru::connectionName() const
{
    return m_connection;
}

// The table is matched against the database's real tables without regard to case, and its real
// name is escaped by the driver. A missing table throws 3078, which the callers catch.
QString LocGuru::quotedTable(QSqlDatabase& db) const
{
    // The table name comes from a setting: only a table that really exists is ever named in SQL.
    for (const QString& table : db.tables())
        if (table.compare(m_languageTableName, Qt::CaseInsensitive) == 0)
            return db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    throw error(
        3078,
        QStringLiteral("The language table '%1' does not exist in the language database.").arg(m_languageTableName));
}

// Finds the column in the language table without regard to case and escapes its real name. It
// throws 3265 when the column, or the table itself, is missing.
QString LocGuru::quotedColumn(QSqlDatabase& db, const QString& column) const
{
    for (const QString& table : db.tables()) {
        if (table.compare(m_languageTableName, Qt::CaseInsensitive) != 0)
            continue;
        const QSqlRecord record = db.record(table);
        for (int i = 0; i < record.count(); ++i)
            if (record.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
                return db.driver()->escapeIdentifier(record.fieldName(i), QSqlDriver::FieldName);
    }
    throw error(3265, QStringLiteral("Item not found in this collection: column '%1'.").arg(column));
}

// Closes any open database first; every failure below closes it again, so a failed open always
// leaves the object closed with nothing loaded.
bool LocGuru::OpenLanguageDatabase(const QString& sDatabase, bool bReadOnly, int eDbType)
{
    bool result = true;
    try {
        CloseLanguageDatabase();
        m_openDbType = eDbType;
        if (eDbType == TextDb) {
            // A text database is always read-only; the native column is read first, and the
            // foreign column only when that succeeds.
            bReadOnly = true;
            QVector<QString> native;
            QVector<QString> foreign;
            result = readTextLanguage(sDatabase, m_nativeColumnName, native);
            if (result) {
                m_numTextPhrases = native.size();
                m_nativeText = native;
                result = readTextLanguage(sDatabase, m_foreignColumnName, foreign);
                if (result)
                    m_foreignText = foreign;
            }
            m_inMemory = result;
        } else {
            if (!QFileInfo(sDatabase).isFile())
                throw error(3024, QStringLiteral("Could not find file '%1'.").arg(sDatabase));
            // Without a password the Debug switch keeps the database writable, so that the lookup can
            // collect the phrases it misses.
            const bool readOnly = m_dbPassword.isEmpty() ? (bReadOnly && !basFuncs::logFlags().debug) : bReadOnly;
            m_connection = connectionNameFor();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(sDatabase);
            // Locked-database waits are retried for up to 2000 ms.
            db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            if (!db.open())
                throw error(3051, db.lastError().text());
            quotedTable(db); // the table must exist, as opening the recordset requires
            // Load and sort failures make the open fail only when read-only was requested; a
            // writable open still succeeds, since the lookups refuse to run when m_readOnlyOpen is
            // false.
            bool loaded = loadDatabaseIntoMemory(db);
            if (loaded)
                loaded = SortMemoryLanguageDB();
            result = loaded || !bReadOnly;
            m_inMemory = true;
        }
        // The caller's read-only request, forced to true for text databases, decides whether the
        // lookups run at all.
        m_readOnlyOpen = bReadOnly;
        m_languageDB = sDatabase;
        m_dbIsOpen = true;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
        result = false;
    }
    if (!result)
        CloseLanguageDatabase();
    return result;
}

// Reads every row in rowid order into the two arrays; a row counts only when bSkip is non-null and
// zero. A null text is stored as a null QString. Errors give false and leave their description.
bool LocGuru::loadDatabaseIntoMemory(QSqlDatabase& db)
{
    try {
        const QString table = quotedTable(db);
        const QString native = quotedColumn(db, m_nativeColumnName);
        const QString foreign = quotedColumn(db, m_foreignColumnName);
        const QString skip = quotedColumn(db, QStringLiteral("bSkip"));
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY rowid").arg(native, foreign, skip, table)))
            throw error(3061, query.lastError().text());
        m_nativeText.clear();
        m_foreignText.clear();
        m_numTextPhrases = 0;
        while (query.next()) {
            // A row is used only when its skip mark is known and off.
            const QVariant skipValue = query.value(2);
            if (skipValue.isNull() || skipValue.toLongLong() != 0)
                continue;
            m_nativeText.append(query.value(0).isNull() ? QString() : query.value(0).toString());
            m_foreignText.append(query.value(1).isNull() ? QString() : query.value(1).toString());
            ++m_numTextPhrases;
        }
        return true;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
        return false;
    }
}

// The inner block drops the QSqlDatabase handle before removeDatabase, because Qt expects no
// handles to the connection to remain when it is removed.
void LocGuru::CloseLanguageDatabase()
{
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }
    m_nativeText.clear();
    m_foreignText.clear();
    m_languageDB.clear();
    m_dbIsOpen = false;
    m_readOnlyOpen = false;
    m_inMemory = false;
    m_numTextPhrases = 0;
}

// Sorts with QString::compare, which is case-sensitive, so the order matches the binary search in
// lookupInMemory. With zero or one phrase the loop ends at once. Only std::exception failures,
// such as running out of memory, are caught.
bool LocGuru::SortMemoryLanguageDB()
{
    // Quicksort without recursion: the smaller side is worked on next and the other pushed, so the
    // stack stays small. Every exchange moves both arrays, keeping each translation with its text.
    try {
        auto exchange = [this](int a, int b) {
            std::swap(m_nativeText[a], m_nativeText[b]);
            std::swap(m_foreignText[a], m_foreignText[b]);
        };
        auto less = [this](int a, int b) { return QString::compare(m_nativeText[a], m_nativeText[b]) < 0; };
        QVector<int> stack;
        int lo = 0;
        int hi = m_numTextPhrases - 1;
        for (;;) {
            while (lo < hi) {
                // Two elements are put in order directly, without partitioning.
                if (hi - lo == 1) {
                    if (less(hi, lo))
                        exchange(lo, hi);
                    break;
                }
                // bounded(hi - lo + 1) picks a pivot index from lo to hi; the pivot is moved to hi
                // for the partition.
                const int p = lo + static_cast<int>(QRandomGenerator::global()->bounded(hi - lo + 1));
                exchange(p, hi);
                const QString pivot = m_nativeText[hi];
                int i = lo;
                int j = hi;
                do {
                    // The i < j checks keep both scans inside the range while the pivot sits at
                    // hi.
                    while (QString::compare(m_nativeText[i], pivot) <= 0 && i < j)
                        ++i;
                    while (QString::compare(m_nativeText[j], pivot) >= 0 && j > i)
                        --j;
                    if (i < j)
                        exchange(i, j);
                } while (i < j);
                // Puts the pivot in its final place between the two parts.
                exchange(i, hi);
                // The larger part is pushed as a lo, hi pair, popped in reverse order below, and
                // work goes on with the smaller part.
                if (i - lo < hi - i) {
                    stack.append(i + 1);
                    stack.append(hi);
                    hi = i - 1;
                } else {
                    stack.append(lo);
                    stack.append(i - 1);
                    lo = i + 1;
                }
            }
            if (stack.isEmpty())
                break;
            hi = stack.takeLast();
            lo = stack.takeLast();
        }
        return true;
    } catch (const std::exception& e) {
        m_errDescription = QString::fromLocal8Bit(e.what());
        return false;
    }
}

// In width-test mode, m_strWidthFactors holds comma-separated "max:percent" pairs, and the first
// pair whose max is at least the text's length sets the factor. With "10:100,20:50" and a
// 15-character text, the factor is 1.5 and 22.5 rounds to 22, so 7 pad characters are added. When
// no pair fits, the factor is 1 and nothing is added.
QString LocGuru::getTranslation(const QString& sNative, const QVariantList& vParm)
{
    try {
        QString result;
        if (m_testStrWidth) {
            const int length = sNative.size();
            float factor = 1.0f;
            QString pairs = m_strWidthFactors;
            for (;;) {
                QString pair = GetToken(pairs, QStringLiteral(","));
                if (pair.isEmpty())
                    break;
                const long long maxLength = leadingWhole(GetToken(pair, QStringLiteral(":")));
                const long long percent = leadingWhole(GetToken(pair, QStringLiteral(":")));
                if (maxLength >= length) {
                    factor = static_cast<float>(1 + percent * 0.01);
                    break;
                }
            }
            const long long newLength = roundEven(static_cast<double>(factor) * length);
            result = sNative;
            if (newLength > length)
                result += QString(static_cast<qsizetype>(newLength - length), m_padChar.at(0));
        } else {
            result = m_inMemory ? lookupInMemory(sNative) : lookupInDatabase(sNative);
            // An empty translation gives the native text back, unless zero-length translations are
            // allowed.
            if (result.isEmpty() && !m_allowZeroLength)
                result = sNative;
        }
        // Parameters are filled in only when some are given. An error, such as a Null parameter,
        // makes the whole call return the untranslated native text.
        if (!vParm.isEmpty())
            result = SubstituteParameters(result, vParm.size(), vParm);
        if (m_convertCrLf)
            result = ConvertCrLf(result);
        return result;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
        return sNative;
    }
}

// The text comes back unchanged when it is empty, when translation is off, or when no database is
// open read-only. Otherwise it is a case-sensitive binary search over the native array.
QString LocGuru::lookupInMemory(const QString& t)
{
    if (t.isEmpty() || !m_enabled || !m_dbIsOpen || !m_readOnlyOpen)
        return t;
    int lo = 0;
    int hi = m_numTextPhrases - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int order = QString::compare(m_nativeText[mid], t);
        if (order == 0)
            return m_foreignText[mid];
        if (order > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // In Debug mode a miss goes to the table itself, which also collects the phrase when it is new.
    if (basFuncs::logFlags().debug)
        return lookupInDatabase(t);
    return t;
}

// Scans the whole table in rowid order, ignoring case; the first row whose native text matches
// decides. A skipped row gives the text itself, and a null translation gives an empty string,
// which getTranslation may then replace with the native text.
QString LocGuru::lookupInDatabase(const QString& t)
{
    if (t.isEmpty() || !m_enabled || !m_dbIsOpen || !m_readOnlyOpen)
        return t;
    try {
        if (m_connection.isEmpty())
            throw error(91, QStringLiteral("Object variable or With block variable not set"));
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        const QString table = quotedTable(db);
        const QString native = quotedColumn(db, m_nativeColumnName);
        const QString foreign = quotedColumn(db, m_foreignColumnName);
        const QString skip = quotedColumn(db, QStringLiteral("bSkip"));

        // The table's own comparison ignores case, as the old database engine's did; it is done here
        // so that it holds beyond ASCII too.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY rowid").arg(native, foreign, skip, table)))
            throw error(3061, query.lastError().text());
        // A text equal to some translation is already translated and is not collected as a new
        // phrase.
        bool inForeign = false;
        while (query.next()) {
            if (query.value(0).toString().compare(t, Qt::CaseInsensitive) == 0) {
                if (!query.value(2).isNull() && query.value(2).toLongLong() != 0)
                    return t;
                return query.value(1).isNull() ? QString() : query.value(1).toString();
            }
            if (query.value(1).toString().compare(t, Qt::CaseInsensitive) == 0)
                inForeign = true;
        }
        // Errors thrown by ExportOneString end up in the catch below, so the lookup still returns
        // the text.
        if (basFuncs::logFlags().debug && !inForeign)
            ExportOneString(t);
        return t;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
        return t;
    }
}

// Does nothing for an empty text or a closed database. A text database is refused by throwing.
// Otherwise it sets bIsUsed on the first row holding the exact native text, or inserts the text as
// a new used row. Errors are recorded and then rethrown.
void LocGuru::ExportOneString(const QString& sNative)
{
    if (sNative.isEmpty() || !m_dbIsOpen)
        return;
    if (m_openDbType == TextDb) {
        m_errDescription = kTextExportRefused;
        throw error(kApplicationErrorBase, kTextExportRefused);
    }
    try {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        const QString table = quotedTable(db);
        const QString native = quotedColumn(db, m_nativeColumnName);
        const QString used = quotedColumn(db, QStringLiteral("bIsUsed"));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? ORDER BY rowid LIMIT 1").arg(table, native));
        query.addBindValue(sNative);
        if (!query.exec())
            throw error(3061, query.lastError().text());
        QSqlQuery write(db);
        if (query.next()) {
            const qlonglong row = query.value(0).toLongLong();
            // The read query is finished before the write, so its result no longer holds the
            // statement open.
            query.finish();
            write.prepare(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE rowid = ?").arg(table, used));
            write.addBindValue(row);
        } else {
            query.finish();
            write.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 1)").arg(table, native, used));
            write.addBindValue(sNative);
        }
        if (!write.exec())
            throw error(3027, write.lastError().text());
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
        throw;
    }
}

// Fills each "%s" from the left with the next parameter as text: "%s of %s" with 3 and 7 becomes
// "3 of 7". The search restarts at the beginning each time, so a "%s" inside an inserted value is
// the next one filled. Parameters beyond the markers are dropped, and asking for more than the
// list holds throws 9.
QString LocGuru::SubstituteParameters(const QString& sRtn, int lNumArgs, const QVariantList& vParm) const
{
    QString text = sRtn;
    for (int i = 0; i < lNumArgs; ++i) {
        if (i >= vParm.size())
            throw error(9, QStringLiteral("Subscript out of range"));
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at >= 0)
            text.replace(at, 2, valueText(vParm.at(i)));
    }
    return text;
}

QString LocGuru::ConvertCrLf(const QString& sText) const
{
    QString text = sText;
    // The markers are the literal four-character texts "{\r}" and "{\n}".
    text.replace(QStringLiteral("{\\r}"), QStringLiteral("\r"));
    text.replace(QStringLiteral("{\\n}"), QStringLiteral("\n"));
    return text;
}

// The text looked up is m_unknownStrID followed by the number in decimal. A substitution error
// keeps the translation and leaves the description.
QString LocGuru::GetS(int eStrID, const QVariantList& vParm)
{
    // No text has a number of its own: the unknown-number text is what there is to translate.
    QString result = getTranslation(m_unknownStrID + QString::number(eStrID));
    try {
        result = SubstituteParameters(result, vParm.size(), vParm);
        if (m_convertCrLf)
            result = ConvertCrLf(result);
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
    }
    return result;
}

// The result is also written back into sNative; after an error, sNative is returned as it was.
QString LocGuru::TranslateString(QString& sNative, int lNumArgs, const QVariantList& vParm)
{
    try {
        QString result = getTranslation(sNative);
        result = SubstituteParameters(result, lNumArgs, vParm);
        if (m_convertCrLf)
            result = ConvertCrLf(result);
        sNative = result;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
    }
    return sNative;
}

// Cuts the first token off sLine and leaves the rest in it. Leading spaces are skipped, and an
// opening quote makes the token run to the matching quote, where a separator directly after it is
// also consumed. For the text "a,b", c with "," the token is a,b and " c" is left; an unquoted
// token keeps its trailing spaces.
QString LocGuru::GetToken(QString& sLine, const QString& sSep)
{
    qsizetype pos = 0;
    while (pos < sLine.size() && sLine[pos] == QLatin1Char(' '))
        ++pos;
    QChar quote;
    if (pos < sLine.size() && (sLine[pos] == QLatin1Char('"') || sLine[pos] == QLatin1Char('\''))) {
        quote = sLine[pos];
        ++pos;
    }
    // The separator is compared as a whole with single characters: only a one-character one matches.
    auto isSep = [&sSep](QChar c) { return sSep.size() == 1 && sSep[0] == c; };
    QString token;
    while (pos < sLine.size()) {
        const QChar c = sLine[pos++];
        if (!quote.isNull()) {
            if (c == quote) {
                if (pos < sLine.size() && isSep(sLine[pos]))
                    ++pos;
                break;
            }
            token += c;
        } else {
            if (isSep(c))
                break;
            token += c;
        }
    }
    sLine = sLine.mid(pos);
    return token;
}

// Everything up to and including the last "/"; only forward slashes count, and a name without one
// gives an empty string.
QString LocGuru::GetFilePathOnly(const QString& sFile) const
{
    const qsizetype slash = sFile.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : sFile.left(slash + 1);
}

// Indexes count from 1; out-of-range indexes throw std::out_of_range, not ErrInfo.
QString LocGuru::sNativeText(int lIndex) const
{
    if (lIndex < 1 || lIndex > m_numTextPhrases)
        throw std::out_of_range("Subscript out of range");
    return m_nativeText.at(lIndex - 1);
}

QString LocGuru::sForeignText(int lIndex) const
{
    if (lIndex < 1 || lIndex > m_numTextPhrases)
        throw std::out_of_range("Subscript out of range");
    return m_foreignText.at(lIndex - 1);
}

// Fills target with one column of a text database. An empty language means Language1, the native
// column's name means index 0, and any other name is looked up among Language1 to LanguageN
// without regard to case. Every failure closes the database.
bool LocGuru::readTextLanguage(const QString& file, QString language, QVector<QString>& target)
{
    bool ok = false;
    try {
        const QString path = QFileInfo(file).absoluteFilePath();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw error(53, QStringLiteral("File not found: '%1'").arg(path));
        const FileLines file = splitLines(in.readAll());

        const ProfileSection header(file.lines, QStringLiteral("Rivodazovire Dora"));
        const long long languages = header.number(QStringLiteral("NumberOfLanguages"));
        const long long strings = header.number(QStringLiteral("NumberOfStrings"));
        // A header with fewer than one language or string, including a missing one that reads as
        // 0, makes the file invalid.
        if (languages < 1 || strings < 1)
            throw error(kApplicationErrorBase, kNotValidTextDb);

        long long index = -1;
        if (language.isEmpty()) {
            language = header.value(QStringLiteral("Language1"));
            index = 1;
        } else if (language.compare(m_nativeColumnName, Qt::CaseInsensitive) == 0) {
            index = 0;
        } else {
            for (long long k = 1; k <= languages && index < 0; ++k)
                if (header.value(QStringLiteral("Language%1").arg(k)).compare(language, Qt::CaseInsensitive) == 0)
                    index = k;
            if (index < 0)
                throw error(kApplicationErrorBase, kLanguageNotFound);
        }
        // The offset counts bytes from the start of the "[NATIVE]" line, or from the start of the
        // file when there is none; index 0 reads Language0_Offset.
        const long long offset = header.number(QStringLiteral("Language%1_Offset").arg(index));

        // The section's header line: where the offset from "[NATIVE]" points, else the first such line.
        const QString wanted = QLatin1Char('[') + language.toUpper() + QLatin1Char(']');
        qsizetype base = 0;
        for (int i = 0; i < file.lines.size(); ++i) {
            if (ansi::toUnicode(file.lines[i]).trimmed().toUpper() == QStringLiteral("[NATIVE]")) {
                base = file.starts[i];
                break;
            }
        }
        int sectionLine = -1;
        const qsizetype target0 = base + offset;
        for (int i = 0; i < file.starts.size(); ++i) {
            // The line must start exactly at that offset; unlike the "[NATIVE]" search, it is
            // compared untrimmed.
            if (file.starts[i] == target0 && ansi::toUnicode(file.lines[i]).toUpper() == wanted) {
                sectionLine = i;
                break;
            }
        }
        for (int i = 0; sectionLine < 0 && i < file.lines.size(); ++i)
            if (ansi::toUnicode(file.lines[i]).toUpper() == wanted)
                sectionLine = i;
        if (sectionLine < 0)
            return false; // no section: the description stays what it was

        target.clear();
        // The strings must follow the section line directly, each line numbered in turn: with 3
        // strings, "L1=", "L2=" and "L3=". A missing or misnumbered line makes the whole file
        // invalid.
        for (long long i = 1; i <= strings; ++i) {
            const qsizetype lineIndex = sectionLine + i;
            if (lineIndex >= file.lines.size())
                throw error(kApplicationErrorBase, kNotValidTextDb);
            const QString line = ansi::toUnicode(file.lines[lineIndex]);
            const QString prefix = QStringLiteral("L%1=").arg(i);
            if (!line.startsWith(prefix))
                throw error(kApplicationErrorBase, kNotValidTextDb);
            target.append(line.mid(prefix.size()));
        }
        ok = true;
    } catch (const ErrInfo& e) {
        m_errDescription = e.description;
    }
    if (!ok)
        CloseLanguageDatabase();
    return ok;
}

// Created on the first call; C++ runs the static's initialisation only once, even when threads
// make that first call at the same time.
LocGuru& ProgramLocGuru()
{
    // Kept until the program ends; plug-ins and windows may use it up to the last moment.
    static LocGuru* instance = new LocGuru();
    return *instance;
}

#include "contactmanager/import/ImportEngine.h"

#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/NumberRule.h"
#include "common/Settings.h"
#include "contactmanager/ContactTableProblem.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

#include <QElapsedTimer>
#include <QVariantList>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace contactimport {

namespace {

const QString kImport = QStringLiteral("Import");

QString dataSetting(const char* name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), QLatin1String(name), QString()).toString().trimmed();
}

// An error of any layer as the reports show it.
ErrInfo describe(std::exception_ptr failure)
{
    ErrInfo info;
    try {
        std::rethrow_exception(failure);
    } catch (const ComError& e) {
        info.number = int(e.number());
        info.description = e.description();
        info.source = e.source();
    } catch (const db::DbError& e) {
        info = ErrInfoOf(e);
    } catch (const std::exception& e) {
        info.description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        info.description = QStringLiteral("Unknown error");
    }
    return info;
}

// A number too long for its column, as it is stored: the same number squeezed to fit (NumberRule::fitted), else cut
// as text. A cut that would read as a number (another one, or one where the text was none) ends with an ellipsis,
// which no number holds, so that no caller is ever named by what the cut made.
QString numberForColumn(const QString& text, int size)
{
    if (const std::optional<QString> fitted = NumberRule::fitted(text, size))
        return *fitted;
    const QString cut = plaintext::outsideText(text, size);
    if (NumberRule().key(cut).isEmpty())
        return cut;
    const QChar ellipsis(0x2026);
    return size > 1 ? plaintext::outsideText(text, size - 1) + ellipsis : QString(ellipsis);
}

// A failure of an entry that no other entry can get past: the disk is full, or the engine undid the run's
// transaction (after which every later entry would be written on its own, outside the run).
bool endsTheRun(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const db::DbError& error) {
        return error.diskFull() || error.transactionEnded();
    } catch (...) {
    }
    return false;
}

// How many stored rows one part of the name index reads.
constexpr int kIndexPart = 2000;

// Where in an entry's import a failure happened, for the error line.
enum Step
{
    StepDisplay = 10,
    StepRead = 20,
    StepMatch = 30,
    StepWrite = 40,
};

} // namespace

QString ImportResult::summary(const QString& readText) const
{
    LocGuru& loc = ProgramLocGuru();
    auto n = [](qint32 count) { return QString::number(count); };
    QString line =
        loc.getTranslation(readText, {n(read())}) + QStringLiteral(", ") +
        loc.getTranslation(added == 1 ? QStringLiteral("%s contact added") : QStringLiteral("%s contacts added"),
                           {n(added)}) +
        QStringLiteral(", ") + loc.getTranslation(QStringLiteral("%s updated"), {n(updated)});
    if (updatedAddedHere > 0)
        line += QStringLiteral(" (") +
                loc.getTranslation(QStringLiteral("%s of them added earlier in this import"), {n(updatedAddedHere)}) +
                QLatin1Char(')');
    line += QStringLiteral(", ") + loc.getTranslation(QStringLiteral("%s skipped"), {n(skipped())});
    QStringList why;
    if (unchanged > 0)
        why << loc.getTranslation(QStringLiteral("%s already there and not updated"), {n(unchanged)});
    if (errors > 0)
        why << loc.getTranslation(QStringLiteral("%s failed"), {n(errors)});
    if (!why.isEmpty())
        line += QStringLiteral(" (") + why.join(QStringLiteral(", ")) + QLatin1Char(')');
    qint32 photos = 0;
    QStringList photoWhy;
    for (const auto& [problem, count] : photosLeftOut) {
        photos += count;
        switch (problem) {
        case picturereader::Problem::Damaged:
            photoWhy << loc.getTranslation(QStringLiteral("%s damaged"), {n(count)});
            break;
        case picturereader::Problem::TooLarge:
            photoWhy << loc.getTranslation(QStringLiteral("%s too large"), {n(count)});
            break;
        case picturereader::Problem::Empty:
            photoWhy << loc.getTranslation(QStringLiteral("%s empty"), {n(count)});
            break;
        default:
            photoWhy << loc.getTranslation(QStringLiteral("%s no picture of a kind the program reads"), {n(count)});
            break;
        }
    }
    if (photos > 0)
        line += QStringLiteral("; ") +
                loc.getTranslation(photos == 1 ? QStringLiteral("%s contact photo left out (%s); the log names the "
                                                                "contact, imported without it")
                                               : QStringLiteral("%s contact photos left out (%s); the log names the "
                                                                "contacts, imported without them"),
                                   {n(photos), photoWhy.join(QStringLiteral(", "))});
    return line;
}

ContactColumns ContactColumns::fromSettings()
{
    ContactColumns c;
    c.table = dataSetting("DBTable");
    c.primKey = dataSetting("PrimKey");
    c.columns = {dataSetting("FirstName"), dataSetting("LastName"), dataSetting("ExtraField"), dataSetting("Number1"),
                 dataSetting("Number2"),   dataSetting("Number3"),  dataSetting("Number4"),    dataSetting("Number5")};
    c.picture = dataSetting("Picture");
    return c;
}

ImportOptions ImportOptions::load(bool withRule)
{
    ImportOptions o;
    o.updateExisting = basFuncs::TextToBoolean(basCalindo::GetRegSetting(kImport, QStringLiteral("Update"), 1));
    o.deleteFirst = basFuncs::TextToBoolean(basCalindo::GetRegSetting(kImport, QStringLiteral("DelAl"), 0));
    if (withRule) {
        const QVariant stored = basCalindo::GetRegSetting(kImport, QStringLiteral("UniqueKey"), 0);
        bool ok = false;
        const int rule = stored.toString().trimmed().toInt(&ok);
        if (ok && rule >= 0 && rule <= 2) {
            o.rule = MatchRule(rule);
        } else {
            basFuncs::LogToFile(QStringLiteral("Import\\UniqueKey \"%1\" is no rule of 0 to 2; the first rule is used")
                                    .arg(stored.toString()));
            o.rule = MatchRule::FirstAndLastName;
        }
    }
    return o;
}

void ImportOptions::save(bool withRule) const
{
    if (withRule)
        basCalindo::SaveRegSetting(kImport, QStringLiteral("UniqueKey"), QString::number(int(rule)));
    basCalindo::SaveRegSetting(kImport, QStringLiteral("Update"), updateExisting ? "1" : "0");
    basCalindo::SaveRegSetting(kImport, QStringLiteral("DelAl"), deleteFirst ? "1" : "0");
}

ImportEngine::ImportEngine(db::Connection& connection, ContactColumns columns, ImportOptions options)
    : m_db(connection), m_columns(std::move(columns)), m_options(options)
{
}

// A run left unfinished is rolled back with its transaction.
ImportEngine::~ImportEngine() = default;

QString ImportEngine::column(const QString& name)
{
    return m_db.checkedColumn(m_columns.table, name);
}

QString ImportEngine::nameKey(const QString& first, const QString& last) const
{
    // LIKE folds only the ASCII letters.
    auto fold = [](const QString& text) {
        QString out = text;
        for (QChar& c : out)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(c.unicode() + ('a' - 'A'));
        return out;
    };
    if (m_options.rule == MatchRule::LastName)
        return fold(last);
    return fold(first) + QChar(0) + fold(last);
}

bool ImportEngine::loadNameIndexPart(int rowCount)
{
    const bool both = m_options.rule == MatchRule::FirstAndLastName;
    const QString last = column(m_columns.columns[ColLastName]);
    const QString first = both ? column(m_columns.columns[ColFirstName]) : last;
    db::Recordset rows =
        m_db.execute(QStringLiteral("SELECT rowid, ") + first + QStringLiteral(", ") + last + QStringLiteral(" FROM ") +
                         m_table + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ?"),
                     {m_indexedUpTo, rowCount});
    int read = 0;
    for (; !rows.eof(); rows.moveNext()) {
        ++read;
        m_indexedUpTo = rows.value(0).toLongLong();
        // A Null name matches nothing, as LIKE gives no match on Null.
        if (rows.value(1).isNull() || rows.value(2).isNull())
            continue;
        const QString key = nameKey(rows.value(1).toString(), rows.value(2).toString());
        if (!m_nameIndex.contains(key))
            m_nameIndex.insert(key, m_indexedUpTo);
    }
    m_nameIndexLoaded = read < rowCount;
    return m_nameIndexLoaded;
}

void ImportEngine::noteRow(qint64 rowid)
{
    if (!m_nameIndexLoaded)
        return;
    const bool both = m_options.rule == MatchRule::FirstAndLastName;
    const QString last = column(m_columns.columns[ColLastName]);
    const QString first = both ? column(m_columns.columns[ColFirstName]) : last;
    db::Recordset row = m_db.execute(QStringLiteral("SELECT ") + first + QStringLiteral(", ") + last +
                                         QStringLiteral(" FROM ") + m_table + QStringLiteral(" WHERE rowid = ?"),
                                     {rowid});
    if (row.eof() || row.value(0).isNull() || row.value(1).isNull())
        return;
    const QString key = nameKey(row.value(0).toString(), row.value(1).toString());
    const auto found = m_nameIndex.constFind(key);
    if (found == m_nameIndex.cend() || found.value() > rowid)
        m_nameIndex.insert(key, rowid);
}

QString ImportEngine::numberColumnList()
{
    if (m_numberColumns.isEmpty()) {
        // Number1 is the rule's own column and must be there; a later one the settings leave empty or the
        // table lacks holds no number.
        const QList<db::ColumnInfo> table = m_db.columns(m_columns.table);
        for (int i = ColNumber1; i <= ColNumber5; ++i) {
            const QString& name = m_columns.columns[i];
            const bool there = std::any_of(table.cbegin(), table.cend(), [&](const db::ColumnInfo& c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            m_numberColumns << (i == ColNumber1 || (!name.isEmpty() && there) ? column(name) : QStringLiteral("NULL"));
        }
    }
    return m_numberColumns.join(QStringLiteral(", "));
}

QString ImportEngine::numberKey(int column, const QString& number) const
{
    const QString form = m_numberRule.key(number);
    return form.isEmpty() ? QString() : QString::number(column) + QLatin1Char(' ') + form;
}

QString ImportEngine::rowNumberKey(const db::Recordset& row, int first) const
{
    for (int i = 0; i <= ColNumber5 - ColNumber1; ++i) {
        const QVariant value = row.value(first + i);
        if (!value.isNull() && !value.toString().trimmed().isEmpty())
            return numberKey(ColNumber1 + i, value.toString());
    }
    return QString();
}

bool ImportEngine::loadNumberIndexPart(int rowCount)
{
    db::Recordset rows = m_db.execute(QStringLiteral("SELECT rowid, ") + numberColumnList() + QStringLiteral(" FROM ") +
                                          m_table + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ?"),
                                      {m_indexedUpTo, rowCount});
    int read = 0;
    for (; !rows.eof(); rows.moveNext()) {
        ++read;
        m_indexedUpTo = rows.value(0).toLongLong();
        indexNumber(m_indexedUpTo, rowNumberKey(rows, 1));
    }
    m_numberIndexLoaded = read < rowCount;
    return m_numberIndexLoaded;
}

void ImportEngine::indexNumber(qint64 rowid, const QString& key)
{
    // A row's numbers may change with an update: the row leaves the rows of its former key.
    if (const auto former = m_rowNumber.constFind(rowid); former != m_rowNumber.cend()) {
        auto rows = m_numberRows.find(former.value());
        rows->erase(rowid);
        if (rows->empty())
            m_numberRows.erase(rows);
        m_rowNumber.erase(former);
    }
    // A row without a number matches nothing.
    if (key.isEmpty())
        return;
    m_numberRows[key].insert(rowid);
    m_rowNumber.insert(rowid, key);
}

void ImportEngine::noteNumber(qint64 rowid)
{
    if (!m_numberIndexLoaded)
        return;
    const db::Recordset row = m_db.execute(QStringLiteral("SELECT ") + numberColumnList() + QStringLiteral(" FROM ") +
                                               m_table + QStringLiteral(" WHERE rowid = ?"),
                                           {rowid});
    indexNumber(rowid, row.eof() ? QString() : rowNumberKey(row, 0));
}

qint64 ImportEngine::findMatch(const ImportEntry& entry)
{
    QString condition;
    QVariantList values;
    switch (m_options.rule) {
    case MatchRule::FirstAndLastName:
    case MatchRule::LastName:
        return m_nameIndex.value(nameKey(entry.firstName, entry.lastName), 0);
    case MatchRule::Number: {
        // An entry without a number matches nothing.
        const QString key = numberKey(entry.matchColumn, entry.matchNumber);
        const auto rows = key.isEmpty() ? m_numberRows.cend() : m_numberRows.constFind(key);
        return rows == m_numberRows.cend() ? 0 : *rows->begin();
    }
    case MatchRule::Key:
        condition = column(m_columns.primKey) + QStringLiteral(" = ?");
        values << entry.key;
        break;
    }
    const db::Recordset rows = m_db.execute(QStringLiteral("SELECT rowid FROM ") + m_table + QStringLiteral(" WHERE ") +
                                                condition + QStringLiteral(" ORDER BY rowid LIMIT 1"),
                                            values);
    return rows.eof() ? 0 : rows.value(0).toLongLong();
}

qint64 ImportEngine::write(const ImportEntry& entry, qint64 rowid)
{
    QStringList names;
    QVariantList values;
    if (rowid == 0) {
        if (entry.key.isEmpty())
            throw ComError(-2147467259, QStringLiteral("The entry has no key."), QStringLiteral("Import"));
        const int size = m_db.definedSize(m_columns.table, m_columns.primKey);
        if (size > 0 && entry.key.size() > size)
            throw ComError(-2147217887, QStringLiteral("The key is longer than its column (%1 characters).").arg(size),
                           QStringLiteral("Import"));
        names << column(m_columns.primKey);
        values << entry.key;
    }
    // A column whose name is empty or missing is left out; the other columns are still written. Values
    // fit their columns already (fitToColumns).
    const QList<db::ColumnInfo> table = m_db.columns(m_columns.table);
    for (int i = 0; i < kColumnCount; ++i) {
        if (!entry.values[i] || m_columns.columns[i].isEmpty())
            continue;
        const QString& name = m_columns.columns[i];
        if (std::none_of(table.cbegin(), table.cend(),
                         [&](const db::ColumnInfo& c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; }))
            continue;
        names << column(name);
        // An empty text is written as one, not as Null: the rules compare stored empty names.
        values << (entry.values[i]->isNull() ? QStringLiteral("") : *entry.values[i]);
    }
    // A photo must reach its column or the entry fails. An entry without one leaves the picture as it is: a card
    // that brings none (or one no reader takes) is no reason to lose the picture an earlier card, or the user,
    // gave the contact, and several cards of one name merging in one run keep the photo the last one brought. A
    // picture column the table has no more is left out as the other columns are (the result says so).
    if (entry.picture && !m_pictureGone) {
        names << column(m_columns.picture);
        values << *entry.picture;
    }
    if (rowid == 0) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        m_db.executeCommand(QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + names.join(',') +
                                QStringLiteral(") VALUES (") + marks.join(',') + QLatin1Char(')'),
                            values);
        const qint64 added = m_db.execute(QStringLiteral("SELECT last_insert_rowid()")).value(0).toLongLong();
        noteRow(added);
        noteNumber(added);
        return added;
    }
    if (names.isEmpty())
        return rowid;
    QStringList sets;
    for (const QString& n : names)
        sets << n + QStringLiteral(" = ?");
    values << rowid;
    m_db.executeCommand(QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") + sets.join(',') +
                            QStringLiteral(" WHERE rowid = ?"),
                        values);
    noteNumber(rowid);
    return rowid;
}

void ImportEngine::fitToColumns(ImportEntry& entry)
{
    const auto sizeOf = [&](int column) {
        return m_columns.columns[column].isEmpty() ? 0 : m_db.definedSize(m_columns.table, m_columns.columns[column]);
    };
    for (int i = 0; i < kColumnCount; ++i) {
        if (!entry.values[i])
            continue;
        const int size = sizeOf(i);
        if (size > 0 && entry.values[i]->size() > size)
            entry.values[i] = i >= ColNumber1 ? numberForColumn(*entry.values[i], size)
                                              : plaintext::outsideText(*entry.values[i], size);
    }
    if (entry.values[ColFirstName])
        entry.firstName = *entry.values[ColFirstName];
    if (entry.values[ColLastName])
        entry.lastName = *entry.values[ColLastName];
    // "Match by number" compares what is stored of the number, as the next import compares it with the row.
    if (const int size = sizeOf(entry.matchColumn); size > 0 && entry.matchNumber.size() > size)
        entry.matchNumber = numberForColumn(entry.matchNumber, size);
}

ImportResult ImportEngine::run(ImportSource& source)
{
    if (start(source))
        while (!step(std::numeric_limits<qint64>::max()))
            ;
    return m_result;
}

void ImportEngine::fail(std::exception_ptr failure)
{
    // Said before the rollback, while the table's names are as the failure met them.
    QString problem;
    try {
        std::rethrow_exception(failure);
    } catch (const db::DbError& error) {
        problem = contacttable::failureText(m_db, m_columns.table, m_columns.primKey, error);
    } catch (...) {
    }
    m_transaction.reset();
    m_source = nullptr;
    m_result.failed = true;
    m_result.error = describe(failure);
    // The run is rolled back whole; the entries' failures stay counted. What is said of it is what the table holds:
    // the rows past the last one it held before the run are this run's.
    m_result.saved = m_result.added = m_result.updated = m_result.updatedAddedHere = m_result.unchanged = 0;
    m_result.photosLeftOut.clear();
    if (problem.isEmpty())
        return;
    qint64 stored = 0;
    try {
        if (!m_table.isEmpty())
            stored =
                m_db.execute(QStringLiteral("SELECT COUNT(*) FROM ") + m_table + QStringLiteral(" WHERE rowid > ?"),
                             {m_lastRowBefore})
                    .value(0)
                    .toLongLong();
    } catch (const db::DbError&) {
        // The table cannot be read now: the rollback left it as it was.
    }
    m_result.saved = m_result.added = qint32(stored);
    const lookup::Translate T = contacttable::translator();
    m_result.problem =
        problem + QLatin1Char(' ') +
        (stored == 0 ? T(QStringLiteral("Nothing was imported."), {})
                     : T(stored == 1 ? QStringLiteral("1 contact of it was stored; the rest was not imported.")
                                     : QStringLiteral("%s contacts of it were stored; the rest was not imported."),
                         {QString::number(stored)}));
}

bool ImportEngine::start(ImportSource& source)
{
    m_result = ImportResult();
    m_addedRows.clear();
    m_progress = 0;
    m_nameIndex.clear();
    m_nameIndexLoaded = false;
    m_numberRows.clear();
    m_rowNumber.clear();
    m_numberColumns.clear();
    m_numberIndexLoaded = false;
    m_numberRule = NumberRule::fromSettings();
    m_indexedUpTo = 0;
    m_table.clear();
    m_lastRowBefore = 0;
    m_source = &source;
    try {
        source.check();
        // Another program may have rebuilt the table without a chosen column, or dropped it.
        if (const QString problem = checkTable(); !problem.isEmpty()) {
            m_transaction.reset();
            m_source = nullptr;
            m_result.failed = true;
            m_result.problem = problem;
            m_result.error.description = problem;
            return false;
        }
        m_table = m_db.checkedTable(m_columns.table);
        m_transaction = std::make_unique<db::Transaction>(m_db);
        m_lastRowBefore =
            m_db.execute(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM ") + m_table).value(0).toLongLong();
        if (m_options.deleteFirst) {
            m_db.executeCommand(QStringLiteral("DELETE FROM ") + m_table);
            if (onTableEmptied)
                onTableEmptied();
        }
        if (onProgress)
            onProgress(0, std::max<qint64>(source.total(), 1));
    } catch (...) {
        fail(std::current_exception());
        return false;
    }
    return true;
}

QString ImportEngine::checkTable()
{
    m_pictureGone = false;
    // Refused before the first entry: said as the editor's Save and Delete say what they did not do.
    if (const QString problem = contacttable::tableOrKeyProblem(m_db, m_columns.table, m_columns.primKey);
        !problem.isEmpty())
        return problem + QLatin1Char(' ') + contacttable::translator()(QStringLiteral("Nothing was imported."), {});
    // The columns an entry is matched by: without them no entry finds its row.
    QStringList matchedBy;
    switch (m_options.rule) {
    case MatchRule::FirstAndLastName:
        matchedBy << m_columns.columns[ColFirstName] << m_columns.columns[ColLastName];
        break;
    case MatchRule::LastName:
        matchedBy << m_columns.columns[ColLastName];
        break;
    case MatchRule::Number:
        matchedBy << m_columns.columns[ColNumber1];
        break;
    case MatchRule::Key:
        break;
    }
    const lookup::Translate T = contacttable::translator();
    if (const QStringList gone = contacttable::goneColumns(m_db, m_columns.table, matchedBy); !gone.isEmpty())
        return contacttable::goneColumnsText(m_columns.table, gone) + QLatin1Char(' ') +
               T(gone.size() == 1 ? QStringLiteral("The contacts are matched by it: nothing was imported.")
                                  : QStringLiteral("The contacts are matched by them: nothing was imported."),
                 {}) +
               QLatin1Char(' ') + contacttable::chooseColumnsAgain(int(gone.size()));
    // The others are left out: the entries are written into the columns still there.
    QStringList others(m_columns.columns.begin(), m_columns.columns.end());
    others << m_columns.picture;
    const QStringList gone = contacttable::goneColumns(m_db, m_columns.table, others);
    m_pictureGone = gone.contains(m_columns.picture, Qt::CaseInsensitive);
    if (!gone.isEmpty())
        m_result.leftOut = contacttable::goneColumnsText(m_columns.table, gone) + QLatin1Char(' ') +
                           T(gone.size() == 1 ? QStringLiteral("The import left it out.")
                                              : QStringLiteral("The import left them out."),
                             {}) +
                           QLatin1Char(' ') + contacttable::chooseColumnsAgain(int(gone.size()));
    return QString();
}

bool ImportEngine::step(qint64 sliceMs)
{
    if (!m_source)
        return true;
    QElapsedTimer clock;
    clock.start();
    try {
        // A large table's names or numbers are read in parts of their own, before the first entry.
        const bool byName = m_options.rule == MatchRule::FirstAndLastName || m_options.rule == MatchRule::LastName;
        const bool byNumber = m_options.rule == MatchRule::Number;
        while ((byName && !m_nameIndexLoaded) || (byNumber && !m_numberIndexLoaded)) {
            if (clock.elapsed() >= sliceMs && m_indexedUpTo > 0)
                return false;
            if (byName)
                loadNameIndexPart(kIndexPart);
            else
                loadNumberIndexPart(kIndexPart);
        }
        do {
            if (!m_source->next()) {
                m_transaction->commit();
                m_transaction.reset();
                m_source = nullptr;
                return true;
            }
            importEntry();
        } while (clock.elapsed() < sliceMs);
    } catch (...) {
        fail(std::current_exception());
        return true;
    }
    return false;
}

void ImportEngine::stop()
{
    if (!m_source)
        return;
    try {
        m_transaction->commit();
        m_transaction.reset();
        m_source = nullptr;
        m_result.stopped = true;
    } catch (...) {
        fail(std::current_exception());
    }
}

void ImportEngine::importEntry()
{
    // A source may learn of more entries as it reads (a file of several cards).
    const qint64 maximum = std::max<qint64>(m_source->total(), 1);
    m_progress = std::min(m_progress + 1, maximum);
    if (onProgress)
        onProgress(m_progress, maximum);
    QString name;
    Step step = StepDisplay;
    try {
        const QString display = m_source->displayText();
        name = onEntry ? onEntry(display) : display;
        step = StepRead;
        ImportEntry entry = m_source->read();
        step = StepMatch;
        fitToColumns(entry);
        const qint64 rowid = findMatch(entry);
        if (rowid != 0 && !m_options.updateExisting && !m_options.deleteFirst) {
            ++m_result.unchanged;
            return;
        }
        step = StepWrite;
        const qint64 written = write(entry, rowid);
        ++m_result.saved;
        if (entry.photoLeftOut != picturereader::Problem::None)
            ++m_result.photosLeftOut[entry.photoLeftOut];
        if (rowid == 0) {
            ++m_result.added;
            m_addedRows.insert(written);
        } else {
            ++m_result.updated;
            if (m_addedRows.contains(rowid))
                ++m_result.updatedAddedHere;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (endsTheRun(failure))
            throw;
        const ErrInfo info = describe(failure);
        basFuncs::LogToFile(ProgramLocGuru().getTranslation(QStringLiteral("Error occurred importing: %s"), {name}) +
                            QLatin1Char(' ') + QString::number(step) + QLatin1Char(' ') + info.description);
        ++m_result.errors;
    }
}

} // namespace contactimport

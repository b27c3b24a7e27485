/*
 * Sets up a localisation object's language database, either from given arguments or from the
 * LangOptions settings, and exports window texts into a language database. SetupLanguage reaches
 * that object only through named properties and invokable methods, so any QObject offering them
 * works. A missing object or member becomes an ErrInfo carrying a classic run-time error number;
 * the setup functions and ExportTexts catch it and show it in an exclamation box. ExportTexts
 * switches the LocGuru to the target file and reopens the previous database afterwards.
 * ReportExportedTexts then counts the used phrases through a separate read-only SQLite connection
 * and queues an information box.
 */
#include "common/LanguageStartup.h"

#include "common/BoxQueue.h"
#include "common/ErrInfo.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QWidget>
#include <cmath>
#include <exception>
#include <optional>

namespace LocGuruP_BAS {

namespace {

const QString kLangOptions = QStringLiteral("LangOptions");

ErrInfo noObject()
{
    return ErrInfo{QStringLiteral("Object variable or With block not set"), 91, QString(), 0};
}

ErrInfo noSuchMember()
{
    return ErrInfo{QStringLiteral("Object doesn't support this property or method"), 438, QString(), 0};
}

// The localisation object is reached by member name only, as any object offering these members may
// stand in for it.
QMetaProperty property(QObject* object, const char* name)
{
    if (!object)
        throw noObject();
    // indexOfProperty finds declared properties only, those of base classes included; properties
    // added at run time are not found.
    const int index = object->metaObject()->indexOfProperty(name);
    if (index < 0)
        throw noSuchMember();
    return object->metaObject()->property(index);
}

void setMember(QObject* object, const char* name, const QVariant& value)
{
    // write fails when the property is read-only or the value cannot be converted to its type;
    // both cases are reported as error 13.
    if (!property(object, name).write(object, value))
        throw ErrInfo{QStringLiteral("Type mismatch"), 13, QString(), 0};
}

QVariant getMember(QObject* object, const char* name)
{
    return property(object, name).read(object);
}

void closeDatabase(QObject* object)
{
    if (!object)
        throw noObject();
    // invokeMethod returns false when the object has no invokable method of this name and
    // signature, which becomes error 438.
    if (!QMetaObject::invokeMethod(object, "CloseLanguageDatabase", Qt::DirectConnection))
        throw noSuchMember();
}

bool openDatabase(QObject* object, const QString& sDatabase, bool bReadOnly, int eDbType)
{
    if (!object)
        throw noObject();
    bool opened = false;
    // The signature must match exactly: a bool result and QString, bool and int arguments.
    if (!QMetaObject::invokeMethod(object, "OpenLanguageDatabase", Qt::DirectConnection, Q_RETURN_ARG(bool, opened),
                                   Q_ARG(QString, sDatabase), Q_ARG(bool, bReadOnly), Q_ARG(int, eDbType)))
        throw noSuchMember();
    return opened;
}

void showExclamation(const QString& text, QWidget* owner = nullptr)
{
    MsgBox::show(text, msgbox::vbExclamation, QString(), owner);
}

// The window the export was asked from: its boxes belong to it.
QWidget* exportWindow(QFileDialog* dialog)
{
    // Null when there is no dialog or it has no parent, so the boxes then have no owner.
    return dialog && dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
}

// Like the old IsNumeric: blanks around a number are allowed.
bool isNumeric(const QString& text, double& value)
{
    bool ok = false;
    // For example, " 2 " gives 2. "inf" and "nan" parse as numbers but are turned away by the
    // finiteness check.
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// The mouse pointer shows the hourglass while the export writes.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    // Restoring in the destructor resets the cursor even when the export throws.
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// For example, AppendNumber(3, "Language") gives "Language3".
QString AppendNumber(std::int32_t number, const QString& text)
{
    return text + QString::number(number);
}

bool SetupLanguage(const QString& database, const QString& column, QObject* object)
{
    try {
        bool result = true;
        // Reset first, so that only the test-name branch leaves it true.
        setMember(object, "bTestStrWidth", false);
        if (database.trimmed().toUpper() == kTestWidthName) {
            setMember(object, "bTestStrWidth", true);
        } else if (!database.trimmed().isEmpty() && !column.trimmed().isEmpty()) {
            // Any name containing ".MDB" in any case gives type 0: "langdata.mdb" gives 0 and
            // "lang.db" gives 1. The column is set before the open.
            const int type = database.contains(QStringLiteral(".MDB"), Qt::CaseInsensitive) ? 0 : 1;
            setMember(object, "sForeignColumnName", column);
            result = openDatabase(object, database, true, type);
            if (!result)
                showExclamation(QStringLiteral("While opening Language Database (") + database +
                                QStringLiteral(") the following error occurred:") + QStringLiteral("\r\r") +
                                getMember(object, "sErrDescription").toString());
        } else {
            // A blank database or column closes the current database and returns true.
            closeDatabase(object);
        }
        return result;
    } catch (const ErrInfo& e) {
        showExclamation(QStringLiteral("SetupLanguage() Error: ") + e.description);
    } catch (const std::exception& e) {
        showExclamation(QStringLiteral("SetupLanguage() Error: ") + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool SetupDefaultLanguage(QObject* object)
{
    try {
        const QString defaultLanguage =
            basCalindo::GetRegSetting(kLangOptions, QStringLiteral("DefaultLanguage"), QStringLiteral("0")).toString();
        double number = 0;
        // The default "0" applies when the setting is missing; a value that is not a number
        // returns false without a box.
        if (defaultLanguage.isEmpty() || !isNumeric(defaultLanguage, number))
            return false;
        // nearbyint uses the current rounding mode, by default to nearest with ties to even: "3.7"
        // gives Language4 and "2.5" gives Language2.
        const QString prefix = QStringLiteral("Language") + QString::number(std::nearbyint(number), 'f', 0);
        const QString installDir =
            basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
        // A per-language LanguageDB overrides the general one, which in turn defaults to
        // langdata.mdb in the install folder.
        QString database = basCalindo::GetRegSetting(kLangOptions, QStringLiteral("LanguageDB"),
                                                     paths::inFolder(installDir, QStringLiteral("langdata.mdb")))
                               .toString();
        database = basCalindo::GetRegSetting(kLangOptions, prefix + QStringLiteral("/LanguageDB"), database).toString();
        const QString column = basCalindo::GetRegSetting(kLangOptions, prefix + QStringLiteral("/LanguageColumn"),
                                                         QStringLiteral("Native"))
                                   .toString();
        return SetupLanguage(database, column, object);
    } catch (const ErrInfo& e) {
        showExclamation(QStringLiteral("SetupDefaultLanguage() Error: ") + e.description);
    } catch (const std::exception& e) {
        showExclamation(QStringLiteral("SetupDefaultLanguage() Error: ") + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask, LocGuru* given)
{
    LocGuru& loc = given ? *given : ProgramLocGuru();
    // Without a dialog there is no target, so nothing is touched.
    if (!dialog)
        return false;
    QString target;
    if (ask) {
        dialog->setWindowTitle(QStringLiteral("Export texts"));
        dialog->setDirectory(paths::dataDir());
        dialog->setDefaultSuffix(QStringLiteral("mdb"));
        dialog->setNameFilter(QStringLiteral("Language databases (*.MDB *.mdb)"));
        // Only an existing file can be chosen: the export writes into a database that is already
        // there.
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // A cancelled dialog ends the export without a word.
        if (dialog->exec() != QDialog::Accepted)
            return false;
        target = dialog->selectedFiles().value(0);
        if (target.isEmpty())
            return false;
        // Only the answer Yes goes on; any other answer returns false without a word.
        if (MsgBox::show(QStringLiteral("Export to ") + target + QStringLiteral("?"), msgbox::vbYesNo, QString(),
                         exportWindow(dialog)) != msgbox::vbYes)
            return false;
    } else {
        // Without asking, the dialog's current selection is the target, typically the file an
        // earlier asking export chose.
        target = dialog->selectedFiles().value(0);
    }

    // What the program translated with before; it is opened again afterwards, as the kind it was,
    // whether the export worked or not.
    const QString previous = loc.sLanguageDB();
    const int previousType = loc.eOpenDbType();
    // Reopened read-only as its former type; if nothing was open before, the database stays
    // closed.
    auto reopenPrevious = [&] {
        loc.CloseLanguageDatabase();
        if (!previous.isEmpty())
            loc.OpenLanguageDatabase(previous, true, previousType);
    };
    std::optional<QString> failure;
    {
        WaitCursor wait;
        try {
            // A target that does not open would otherwise take no text without a word.
            if (!loc.OpenLanguageDatabase(target, false, LocGuru::AccessDb))
                throw ErrInfo{loc.sErrDescription(), 0, QString(), 0};
            FormTranslator walk(loc);
            // Only the export that asked for the file starts a run: the windows that follow it
            // without asking add their texts to the same run, so every phrase they show stays marked
            // used rather than only those of the last window.
            if (ask)
                walk.ExportStrings();
            walk.ExportFormStrings(window);
        } catch (const ErrInfo& e) {
            failure = e.description;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // This runs after both success and a caught failure, while the wait cursor is still shown.
        reopenPrevious();
    }
    if (failure) {
        // The error box comes after the cursor is restored and the previous database is reopened.
        showExclamation(*failure, exportWindow(dialog));
        return false;
    }
    // Only an export that did not ask closes its window; the caller's pointer, passed by
    // reference, is set to null, and deletion is deferred to the event loop.
    if (!ask && window) {
        window->close();
        window->deleteLater();
        window = nullptr;
    }
    return true;
}

namespace {

// The phrases of the language table marked as used; -1 when the file or the table cannot be read.
int usedPhrases(const QString& file, const QString& tableName)
{
    int count = -1;
    const QString name = QStringLiteral("export-count");
    {
        // A fixed connection name, added and removed on each call, so that this count never shares
        // the program's connections.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // The table's name comes from a setting: only a table that exists is named in SQL.
            QString table;
            // Matched case-insensitively; the name is escaped by the driver before it goes into
            // SQL.
            for (const QString& existing : db.tables())
                if (existing.compare(tableName, Qt::CaseInsensitive) == 0)
                    table = db.driver()->escapeIdentifier(existing, QSqlDriver::TableName);
            QSqlQuery query(db);
            if (!table.isEmpty() &&
                query.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE bIsUsed <> 0").arg(table)) && query.next())
                count = query.value(0).toInt();
            // The query and connection are finished and closed, and they go out of scope before
            // removeDatabase, so that no open handle remains on the named connection.
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

} // namespace

void ReportExportedTexts(QFileDialog* dialog, LocGuru* given)
{
    // Nothing is shown when no file is selected or its count cannot be read.
    const QString target = dialog ? dialog->selectedFiles().value(0) : QString();
    if (target.isEmpty())
        return;
    LocGuru& loc = given ? *given : ProgramLocGuru();
    const int count = usedPhrases(target, loc.sLanguageTableName());
    if (count < 0)
        return;
    // The English phrase is the lookup key; count and target fill its two placeholders in order.
    const QString text = loc.getTranslation(QStringLiteral("%s texts exported to %s"), {count, target});
    // The owner is held through a QPointer, so a window closed before the box appears gives a null
    // owner instead of a dangling one.
    BoxQueue::program().queue(text, text, [text, owner = QPointer<QWidget>(exportWindow(dialog))](int) {
        MsgBox::show(text, msgbox::vbOKOnly | msgbox::vbInformation, QString(), owner.data());
    });
}

} // namespace LocGuruP_BAS

#include "contactmanager/basContactManager.h"

#include "callwindows/ContactRow.h"
#include "common/ErrorReport.h"
#include "common/InstallDirCheck.h"
#include "common/LanguageStartup.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "contactmanager/ContactTableProblem.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/modArguments.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/links/UpdateLink.h"
#include "platform/ansi/PlainText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace basContactManager {

bool bAutoImport = false;
bool Debug = false;
bool Log = false;
std::shared_ptr<db::Connection> gContactConn;

namespace {

bool startFailed = false;

// The unattended import switches in the order they run.
const QStringList kAutoImportSwitches{QStringLiteral("/autoimport=outlook"), QStringLiteral("/autoimport=skype"),
                                      QStringLiteral("/autoimport=wab"), QStringLiteral("/autoimport=all")};

// A switch counts only as a whole argument, so a caller's name holding one starts no import.
bool hasSwitch(const QStringList& arguments, const QString& name)
{
    for (const QString& argument : arguments) {
        if (argument.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

void TellUnattended(const QString& message)
{
    basFuncs::LogToFile(message.trimmed());
    QStringList lines = message.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString& line : lines)
        line = plaintext::withoutControls(line);
    std::fprintf(stderr, "%s\n", lines.join(QLatin1Char('\n')).toLocal8Bit().constData());
}

qint64 AutoImportedContacts = 0;

int AutoImportStatus()
{
    return bAutoImport && AutoImportedContacts == 0 ? 1 : 0;
}

void DecideAutoImport(const QStringList& arguments)
{
    // An unattended run never waits for a person, from its very start on. Every message goes to the log and to
    // the error output, where whoever scheduled the run finds it.
    bAutoImport = false;
    for (const QString& name : kAutoImportSwitches) {
        if (hasSwitch(arguments, name))
            bAutoImport = true;
    }
    AutoImportedContacts = 0;
    MsgBox::setUnattended(bAutoImport ? [](const MsgBoxRequest& box) { TellUnattended(box.prompt); }
                                      : MsgBox::UnattendedSink());
}

LocGuru& objLocGuru()
{
    return ProgramLocGuru();
}

bool Main(const QStringList& arguments, std::shared_ptr<UpdateLink> update)
{
    // Boxes are titled with the program's name: the list window's caption, not the file's name. It is the name, not
    // a display name, which the platform would append to every window's title, cutting short those of the dialogs.
    QCoreApplication::setApplicationName(contactmanager::MainForm::kCaption);
    QApplication::setWindowIcon(programicon::icon());
    modArguments::SetArguments(arguments);
    Debug = basCalindo::GetRegSetting(QString(), QStringLiteral("Debug"), false).toBool();
    Log = basCalindo::GetRegSetting(QString(), QStringLiteral("Log"), false).toBool();
    // The unattended imports report through the log: without its switches read, nothing would be written.
    basFuncs::LoadLogFlags();

    DecideAutoImport(arguments);

    LocGuru& loc = objLocGuru();
    loc.setSLanguageTableName(QStringLiteral("resstrings"));
    loc.setSDBPassword(QString());
    startFailed = true;
    if (!installdircheck::passesAtStart())
        return false;
    // A language that cannot be set up ends the start as in the main program and the wizard, said in a box: a
    // default language whose setting is no number has said nothing yet.
    if (!LocGuruP_BAS::SetupDefaultLanguage(&loc)) {
        basFuncs::RaiseError(QStringLiteral("Unable to init default language"), std::nullopt, true);
        return false;
    }
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    const QString column =
        basCalindo::GetRegSetting(QString(), QStringLiteral("LanguageColumn"), QStringLiteral("Native")).toString();
    if (!LocGuruP_BAS::SetupLanguage(paths::inFolder(installDir, QStringLiteral("langdata.mdb")), column, &loc)) {
        basFuncs::RaiseError(QStringLiteral("Unable to init language"), std::nullopt, true);
        return false;
    }
    startFailed = false;

    QPointer<contactmanager::MainForm> form = new contactmanager::MainForm(update);
    form->Form_Load();
    if (form && !form->commandDispatched())
        form->show();
    // Each unattended import runs on the list window; a later switch loads the window again without
    // showing it.
    for (const QString& name : kAutoImportSwitches) {
        if (!hasSwitch(arguments, name))
            continue;
        if (!form) {
            form = new contactmanager::MainForm(update);
            form->Form_Load();
        }
        const QString which = name.mid(name.indexOf(QLatin1Char('=')) + 1);
        if (which == QStringLiteral("outlook") || which == QStringLiteral("all"))
            form->mnuImportOutlook_Click();
        if (form && (which == QStringLiteral("skype") || which == QStringLiteral("all")))
            form->mnuImportSkype_Click();
        if (form && (which == QStringLiteral("wab") || which == QStringLiteral("all")))
            form->mnuImportWAB_Click();
        if (form) {
            form->Unload();
            delete form.data();
        }
    }
    // The program lives while a window of it is open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            return true;
    }
    return false;
}

bool StartFailed()
{
    return startFailed;
}

QString TrimNulls(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QChar(0))
        --end;
    return text.left(end);
}

QString DataSetting(const QString& name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), name, QString()).toString();
}

QString DeleteContact(const QString& key)
{
    db::Connection& conn = *gContactConn;
    try {
        // Another program may have rebuilt or dropped the table since the list was read: its names are looked at
        // first, and what is gone is said in words.
        if (const QString problem = contacttable::tableOrKeyProblem(conn); !problem.isEmpty())
            return problem;
        const QString table = DataSetting(QStringLiteral("DBTable"));
        const QString keyColumn = DataSetting(QStringLiteral("PrimKey"));
        // The row the key names as the editor and the call windows find it: never another contact whose key only
        // reads as the same number. A row gone meanwhile is deleted already.
        if (const std::optional<QVariant> stored = callwindows::StoredContactKey(conn, table, keyColumn, key))
            conn.executeCommand(QStringLiteral("DELETE FROM %1 WHERE %2=?")
                                    .arg(conn.checkedTable(table), conn.checkedColumn(table, keyColumn)),
                                {*stored});
    } catch (const db::DbError& error) {
        return contacttable::failureText(conn, error);
    }
    return QString();
}

} // namespace basContactManager

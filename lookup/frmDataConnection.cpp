/*
 * A dialog where the user picks the contact database: a connection string, a table, a primary key,
 * name, extra, picture and five number columns, and the captions shown for them. All of it is
 * stored in the settings section "Data". The constructor builds the widgets and calls load(),
 * which reads what is stored, opens the host's shared contact connection and fills the table list.
 * Choosing a table refills every column list. Build and a typed path go through
 * openContactConnection, which reopens the shared connection and refills the lists. Test and OK
 * each check the choice on a fresh connection of their own through checkedChoice. Only OK writes
 * the settings, and SetConnection returns whether it did. Outside the text-export purpose, closing
 * the dialog closes the shared connection.
 */
#include "lookup/frmDataConnection.h"

#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "lookup/ConnectionStringDialog.h"
#include "lookup/ContactDatabaseProblem.h"
#include "lookup/LookupHost.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"
#include "platform/msgbox/MsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

namespace {

// The settings section that every value of this dialog is read from and written to.
const QString kSection = QStringLiteral("Data");

// Sets the object name and hands the widget back, so one expression creates, names and places it.
// valueOf later reads the column lists' names back as settings keys.
template <class T> T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// The settings value of a column list: its name without the leading "cmb".
QString valueOf(const QComboBox* combo)
{
    // For example, "cmbPrimKey" gives "PrimKey" and "cmbNumber3" gives "Number3".
    return combo->objectName().mid(3);
}

QString stored(const QString& name, const QString& defaultValue = QString())
{
    // The default is returned when nothing is stored under that name.
    return basCalindo::GetRegSetting(kSection, name, defaultValue).toString();
}

// The column a list names: a chosen column that has gone from the table is listed under words of its own and keeps
// its name beside them.
QString chosenColumn(const QComboBox* combo)
{
    // Only the "(no longer in the table)" item that FillFieldCombo adds carries data, namely the
    // bare stored name. Its text carries extra words. Every other item is a plain column name and
    // has no data, so its text is used.
    const QVariant gone = combo->currentData();
    return gone.isValid() ? gone.toString() : combo->currentText();
}

// A report never shows a password: the connection strings the dialog used are masked in it.
// Call it inside a catch block.
ErrInfo maskedError(const QStringList& strings)
{
    // ErrInfoOf reads the exception currently being handled, which is why this must run inside a
    // catch. Each non-empty string in the description is replaced by its masked form, and empty
    // strings are passed over.
    ErrInfo info = ErrInfoOf(std::current_exception());
    for (const QString& text : strings)
        if (!text.isEmpty())
            info.description.replace(text, db::ConnectionString::masked(text));
    return info;
}

} // namespace

// When no prompt is given, Build uses basSingle::EditConnectionString. The constructor ends by
// calling load(), so the lists are filled before the dialog is shown.
frmDataConnection::frmDataConnection(LookupHost& host, QWidget* owner, Prompt prompt, Purpose purpose)
    : QDialog(owner), m_host(host), m_prompt(prompt ? std::move(prompt) : Prompt(basSingle::EditConnectionString)),
      m_purpose(purpose)
{
    setObjectName(QStringLiteral("frmDataConnection"));
    setWindowTitle(QStringLiteral("Dataconnection"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The current grid row; each row's last widget is placed with row++ to move on to the next
    // row.
    int row = 0;
    grid->addWidget(named(new QLabel(QStringLiteral("Connection"), this), "lblConnection"), row, 0);
    txtConnectString = named(new QLineEdit(this), "txtConnectString");
    txtConnectString->setMinimumWidth(320);
    grid->addWidget(txtConnectString, row, 1);
    btnConnectStringWizard = named(new QPushButton(QStringLiteral("&Build"), this), "btnConnectStringWizard");
    grid->addWidget(btnConnectStringWizard, row++, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("Table"), this), "lblTable"), row, 0);
    cmbDBTable = named(new QComboBox(this), "cmbDBTable");
    grid->addWidget(cmbDBTable, row++, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("Primary Key"), this), "lblPrimKey"), row, 0);
    cmbPrimKey = named(new QComboBox(this), "cmbPrimKey");
    grid->addWidget(cmbPrimKey, row++, 1, 1, 2);
    // Adds one row: an editable caption in column 0, holding its design text until load() replaces
    // it, and a column list spanning columns 1 and 2.
    auto captionRow = [&](QLineEdit*& caption, const QString& captionName, const QString& design, QComboBox*& combo,
                          const QString& comboName) {
        caption = named(new QLineEdit(design, this), captionName);
        combo = named(new QComboBox(this), comboName);
        grid->addWidget(caption, row, 0);
        grid->addWidget(combo, row++, 1, 1, 2);
    };
    captionRow(txtCaptionFirstName, "txtCaptionFirstName", "First Name", cmbFirstName, "cmbFirstName");
    captionRow(txtCaptionLastName, "txtCaptionLastName", "Last Name", cmbLastName, "cmbLastName");
    captionRow(txtCaptionExtrainfo, "txtCaptionExtrainfo", "Extra info", cmbExtraField, "cmbExtraField");
    grid->addWidget(named(new QLabel(QStringLiteral("Picture"), this), "lblPicture"), row, 0);
    cmbPicture = named(new QComboBox(this), "cmbPicture");
    grid->addWidget(cmbPicture, row++, 1, 1, 2);
    // Five number rows: the captions "Number 1" to "Number 5" and the lists cmbNumber1 to
    // cmbNumber5, whose names give the settings keys Number1 to Number5.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        captionRow(txtCaptionNumber[i], "txtCaptionNumber" + n, "Number " + n, cmbNumber[i], "cmbNumber" + n);
    }
    auto* buttons = new QHBoxLayout;
    btnDefaultCaptions = named(new QPushButton(QStringLiteral("Set &defaults"), this), "btnDefaultCaptions");
    btnDefaultCaptions->setToolTip(QStringLiteral("Set the default names for all fields"));
    btnTest = named(new QPushButton(QStringLiteral("&Test"), this), "btnTest");
    btnHelp = named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnSave = named(new QPushButton(QStringLiteral("&OK"), this), "btnSave");
    // Each button is kept from becoming the dialog's automatic default, so Enter in a field is not
    // taken as a button press.
    for (QPushButton* b : {btnDefaultCaptions, btnTest, btnHelp, btnCancel, btnSave}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // These stay disabled until a connection opens and fills them.
    cmbDBTable->setEnabled(false);
    for (QComboBox* combo : columnLists())
        combo->setEnabled(false);

    // activated fires only on the user's choice. The programmatic fill in FillTableCombo runs
    // under a signal blocker and calls cmbDBTable_Click itself.
    connect(cmbDBTable, &QComboBox::activated, this, [this] { cmbDBTable_Click(); });
    // A path typed in the field stands for the file it names, as in Build.
    connect(txtConnectString, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_connectString = db::ConnectionString::fromTyped(text); });
    // The lists follow the typed file, as they follow Build; a file that does not open is said by Test and OK.
    connect(txtConnectString, &QLineEdit::editingFinished, this, [this] {
        // editingFinished fires on Return and when focus leaves the field. The connection is
        // reopened only when the typed string differs from the one it holds, and report=false
        // keeps this quiet.
        if (m_connectString != m_host.contactConnection()->connectionString())
            openContactConnection(m_connectString, false);
    });
    connect(btnConnectStringWizard, &QPushButton::clicked, this, [this] { btnConnectStringWizard_Click(); });
    connect(btnDefaultCaptions, &QPushButton::clicked, this, [this] { btnDefaultCaptions_Click(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTest_Click(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The same help topic that F1 opens in keyReleaseEvent.
    connect(btnHelp, &QPushButton::clicked, this, [] { basCalindo::OpenHelp(QStringLiteral("dataconnection")); });

    load();
}

frmDataConnection::~frmDataConnection()
{
    // Closing here as well covers a dialog that is destroyed without going through done().
    closeContactConnection();
}

QList<QComboBox*> frmDataConnection::columnLists() const
{
    // All ten column lists. This order decides the order in which FillFieldCombo fills them and
    // the column order in checkedChoice's probe statement.
    return {cmbPrimKey,   cmbFirstName, cmbLastName,  cmbExtraField, cmbNumber[0],
            cmbNumber[1], cmbNumber[2], cmbNumber[3], cmbNumber[4],  cmbPicture};
}

QList<std::pair<QLineEdit*, QString>> frmDataConnection::captionFields() const
{
    // Each caption field paired with its settings name; note that txtCaptionExtrainfo is stored as
    // "CaptionExtraInfo".
    QList<std::pair<QLineEdit*, QString>> fields{{txtCaptionFirstName, QStringLiteral("CaptionFirstName")},
                                                 {txtCaptionLastName, QStringLiteral("CaptionLastName")},
                                                 {txtCaptionExtrainfo, QStringLiteral("CaptionExtraInfo")}};
    for (int i = 0; i < 5; ++i)
        fields.append({txtCaptionNumber[i], QStringLiteral("CaptionNumber") + QString::number(i + 1)});
    return fields;
}

bool frmDataConnection::SetConnection()
{
    // Reset before exec, so a save from an earlier showing does not count; btnSave_Click sets it
    // just before accept().
    m_saved = false;
    exec();
    return m_saved;
}

void frmDataConnection::done(int result)
{
    // The number lookup reopens the connection from the stored string when it next needs it.
    closeContactConnection();
    // Runs for accept and reject alike, so both OK and Cancel close the shared connection.
    QDialog::done(result);
}

void frmDataConnection::closeContactConnection()
{
    // Under the TextExport purpose the shared connection is never touched, neither opened by
    // load() nor closed here.
    if (m_purpose == Purpose::TextExport)
        return;
    const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
    try {
        // A database error while closing is swallowed, and the dialog still closes; any other
        // exception is not caught here.
        if (conn->isOpen())
            conn->close();
    } catch (const db::DbError&) {
    }
}

void frmDataConnection::load()
{
    // Translation and font are applied for every purpose, before the TextExport return. That
    // return leaves the connection field empty and the lists disabled.
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    if (m_purpose == Purpose::TextExport)
        return;
    const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
    QString text;
    try {
        // Each caption gets its stored text, with its current design text as the default.
        for (const auto& [field, name] : captionFields())
            field->setText(stored(name, field->text()));
        text = stored(QStringLiteral("ConnectString"));
        showConnection(text);
        // The shared connection is reopened only when it holds another string; one already open on
        // the stored string is kept as it is.
        if (conn->connectionString() != text) {
            if (conn->isOpen())
                conn->close();
            conn->open(text);
        }
        // When the host's contact source is 1, a connection on the same string that is still
        // closed is opened here.
        if (m_host.contactSource() == 1 && !conn->isOpen())
            conn->open(text);
        // The table list is filled only from an open connection; otherwise everything stays
        // disabled.
        if (conn->isOpen()) {
            cmbDBTable->setEnabled(true);
            FillTableCombo();
        }
    } catch (const db::DbError& error) {
        // Database errors get the user-facing problem text, while other exceptions are reported
        // with the string masked.
        reportUnusable(text, error);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), maskedError({text}), true, basFuncs::ReportSign::Warning);
    }
    // Any override cursor still set at this point is removed once, so the dialog is not shown
    // under it.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void frmDataConnection::FillTableCombo()
{
    // The stored table is preselected when the provider lists it.
    const QString wanted = stored(QStringLiteral("DBTable"));
    const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
    {
        // The blocker keeps the clearing and adding from emitting signals while the list is
        // rebuilt.
        const QSignalBlocker quiet(cmbDBTable);
        cmbDBTable->clear();
        cmbDBTable->setCurrentIndex(-1);
        // Every name the provider lists is offered; a provider without one of the lists adds none.
        int selected = -1;
        // A list that throws adds nothing. The selection is the stored name wherever it appears,
        // else the first item, and it carries over from the tables to the procedures. Example:
        // tables {A, B} and procedures {P} with stored "P" give selected 0 after the tables, then
        // 2 after the procedures.
        const auto add = [&](const std::function<QStringList()>& names) {
            QStringList list;
            try {
                list = names();
            } catch (const std::exception&) {
            }
            for (const QString& name : list) {
                cmbDBTable->addItem(name);
                if (name == wanted)
                    selected = cmbDBTable->count() - 1;
            }
            if (selected < 0 && cmbDBTable->count() > 0)
                selected = 0;
            cmbDBTable->setCurrentIndex(selected);
        };
        add([&] { return conn->tables(); });
        add([&] { return conn->procedures(); });
    }
    // The column lists are filled only once the blocker is gone. With nothing listed the index
    // stays -1, and the column lists stay disabled.
    if (cmbDBTable->currentIndex() >= 0)
        cmbDBTable_Click();
}

void frmDataConnection::cmbDBTable_Click()
{
    // A table name containing a space is refused with a message, and the column lists keep what
    // they held before.
    if (cmbDBTable->currentText().contains(QLatin1Char(' '))) {
        MsgBox::show(m_host.getTranslation(QStringLiteral("No whitespaces allowed in table name")),
                     msgbox::vbExclamation, MsgBox::productName(), this);
        return;
    }
    // Every column list is refilled from the chosen table.
    for (QComboBox* combo : columnLists())
        FillFieldCombo(combo);
}

void frmDataConnection::FillFieldCombo(QComboBox* combo)
{
    QStringList names;
    bool listed = false;
    try {
        // If columns() throws, names stays empty and listed stays false.
        for (const db::ColumnInfo& column : m_host.contactConnection()->columns(cmbDBTable->currentText()))
            names << column.name;
        listed = true;
    } catch (const std::exception&) {
        // A name the column list does not know (a procedure, a table gone) leaves only "(none)".
    }
    // The stored column for this list, found under its key from valueOf.
    const QString wanted = stored(valueOf(combo));
    const QSignalBlocker quiet(combo);
    combo->clear();
    // Index 0 is always "(none)", which means no column; choiceRefusal and btnSave_Click test for
    // index 0.
    combo->addItem(m_host.getTranslation(QStringLiteral("(none)")));
    combo->setCurrentIndex(0);
    for (const QString& name : names) {
        combo->addItem(name);
        if (name == wanted)
            combo->setCurrentIndex(combo->count() - 1);
    }
    // A column chosen for this very table that has gone from it since is shown as chosen and gone, not as "(none)":
    // the user sees what the lookup misses, and OK refuses it until another is chosen. The columns stored for
    // another table are no choice for this one.
    if (listed && combo->currentIndex() == 0 && !wanted.isEmpty() &&
        cmbDBTable->currentText() == stored(QStringLiteral("DBTable"))) {
        // Example: the stored Number2 is "Handy" and the table no longer has it. The list gains
        // "Handy (no longer in the table)" with the data "Handy", and chosenColumn returns
        // "Handy", which checkedChoice then refuses.
        combo->addItem(m_host.getTranslation(QStringLiteral("%s (no longer in the table)"), {wanted}), wanted);
        combo->setCurrentIndex(combo->count() - 1);
    }
    // The list is enabled even when listing failed; it then holds only "(none)".
    combo->setEnabled(true);
}

void frmDataConnection::SelectComboText(QComboBox* combo, const QString& text)
{
    // Only an exact, case-sensitive match is chosen; a name the list lacks leaves the current
    // choice unchanged.
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        combo->setCurrentIndex(at);
}

void frmDataConnection::btnConnectStringWizard_Click()
{
    QString built;
    try {
        // The prompt starts from the current string. If it throws, the error is reported with that
        // string masked and nothing changes.
        built = m_prompt(m_connectString);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), maskedError({m_connectString}), true, basFuncs::ReportSign::Warning);
        return;
    }
    // showConnection stores the built string before the open, so Test and OK use it even when the
    // open fails.
    showConnection(built);
    openContactConnection(built, true);
}

void frmDataConnection::openContactConnection(const QString& connectString, bool report)
{
    try {
        // The lists are disabled first, so a failed open leaves them disabled, still holding their
        // old items.
        cmbDBTable->setEnabled(false);
        for (QComboBox* combo : columnLists())
            combo->setEnabled(false);
        const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
        if (conn->isOpen())
            conn->close();
        conn->open(connectString);
        cmbDBTable->setEnabled(true);
        FillTableCombo();
    } catch (const db::DbError& error) {
        // A typed path passes report=false; in that case Test and OK say what is wrong when they
        // are used.
        if (report)
            reportUnusable(connectString, error);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), maskedError({connectString}), true, basFuncs::ReportSign::Warning);
    }
}

void frmDataConnection::btnDefaultCaptions_Click()
{
    // Nothing changes unless the user answers Yes.
    if (MsgBox::show(m_host.getTranslation(QStringLiteral("Set all fields to their default caption and value?")),
                     msgbox::vbYesNo | msgbox::vbQuestion, MsgBox::productName(), this) != msgbox::vbYes)
        return;
    txtCaptionFirstName->setText(m_host.getTranslation(QStringLiteral("First Name")));
    txtCaptionLastName->setText(m_host.getTranslation(QStringLiteral("Last Name")));
    txtCaptionExtrainfo->setText(m_host.getTranslation(QStringLiteral("Extra info")));
    for (int i = 0; i < 5; ++i)
        txtCaptionNumber[i]->setText(m_host.getTranslation(QStringLiteral("Number ") + QString::number(i + 1)));
    // The default column names; each is chosen only where its list holds it exactly, and the other
    // lists keep their choice.
    SelectComboText(cmbPrimKey, QStringLiteral("ContactGUID"));
    SelectComboText(cmbFirstName, QStringLiteral("FirstName"));
    SelectComboText(cmbLastName, QStringLiteral("LastName"));
    SelectComboText(cmbExtraField, QStringLiteral("Company"));
    SelectComboText(cmbPicture, QStringLiteral("Picture"));
    // In the order of Number1 to Number5.
    const char* numbers[] = {"TelPrivate", "TelCompany", "Mobile", "Fax", "VoIP"};
    for (int i = 0; i < 5; ++i)
        SelectComboText(cmbNumber[i], QLatin1String(numbers[i]));
}

void frmDataConnection::btnTest_Click()
{
    // The test runs on a connection of its own, so the shared connection and the lists filled from
    // it are left as they are.
    const QString text = m_connectString;
    const std::shared_ptr<db::Connection> conn = db::Connection::create();
    try {
        const std::optional<QString> from = checkedChoice(*conn, false);
        if (!from)
            return;
        // from is " FROM " plus the checked table, so this counts the table's rows.
        const db::Recordset count = conn->execute(QStringLiteral("SELECT COUNT(*)") + *from);
        MsgBox::show(m_host.getTranslation(QStringLiteral("Found %s contacts"), {count.value(0).toString()}),
                     msgbox::vbInformation, MsgBox::productName(), this);
        conn->close();
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the file itself (locked, damaged, taken away meanwhile).
        reportUnusable(text, error);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), maskedError({text}), true, basFuncs::ReportSign::Warning);
    }
}

// Opens conn on m_connectString and returns " FROM " plus the checked table name. Every refusal
// has already been reported when it returns nullopt, and closing conn is left to the caller.
std::optional<QString> frmDataConnection::checkedChoice(db::Connection& conn, bool atOk)
{
    const QString text = m_connectString;
    try {
        // A file that does not open is reported with the place the caller gave, either Test or OK.
        conn.open(text);
    } catch (const db::DbError& error) {
        reportUnusable(text, error, atOk);
        return std::nullopt;
    }
    // What cannot name contacts is refused before anything is asked of the database.
    if (const QString refusal = choiceRefusal(); !refusal.isEmpty()) {
        basFuncs::RaiseWarning(refusal);
        return std::nullopt;
    }
    const QString table = cmbDBTable->currentText();
    try {
        // Only names the database lists, quoted: a name can never change what the statement does. A name gone
        // since the lists were filled (another program rebuilt the table) is said as such.
        QString from;
        try {
            // The statement uses checkedTable's result rather than the raw text from the list.
            from = QStringLiteral(" FROM ") + conn.checkedTable(table);
        } catch (const db::DbError&) {
            basFuncs::RaiseWarning(m_host.getTranslation(
                QStringLiteral("The contact database has no table \"%s\" any more: choose the table again."), {table}));
            return std::nullopt;
        }
        QStringList columns;
        for (QComboBox* combo : columnLists()) {
            // Lists on "(none)" are skipped, as are empty lists at -1.
            if (combo->currentIndex() <= 0)
                continue;
            try {
                // For a gone item the bare stored name is checked, so that item fails here with
                // its own message.
                columns << conn.checkedColumn(table, chosenColumn(combo));
            } catch (const db::DbError&) {
                basFuncs::RaiseWarning(m_host.getTranslation(
                    QStringLiteral("The table \"%s\" has no column \"%s\" any more: choose the column again."),
                    {table, chosenColumn(combo)}));
                return std::nullopt;
            }
        }
        // The database answers for the chosen columns; their rows are not read.
        (void)conn.execute(QStringLiteral("SELECT ") +
                           (columns.isEmpty() ? QStringLiteral("*") : columns.join(QLatin1Char(','))) + from +
                           QStringLiteral(" LIMIT 0"));
        return from;
    } catch (const db::DbError& error) {
        reportUnusable(text, error, atOk);
        return std::nullopt;
    }
}

QString frmDataConnection::choiceRefusal() const
{
    // Only index 0 counts as "(none)". The refusals are checked in order, and the first one that
    // fails is the only one returned.
    const auto none = [](const QComboBox* combo) { return combo->currentIndex() == 0; };
    // A database without a table leaves the column lists empty, which would pass every check below.
    if (cmbDBTable->currentIndex() < 0)
        return m_host.getTranslation(
            QStringLiteral("The contact database holds no table: choose the contact database's file with Build."));
    if (none(cmbPrimKey))
        return m_host.getTranslation(QStringLiteral("Please select the primary key of the table"));
    if (none(cmbFirstName) && none(cmbLastName))
        return m_host.getTranslation(QStringLiteral("Please select at least a firstname or lastname"));
    // The refusal applies when all five number lists are on "(none)".
    if (std::all_of(std::begin(cmbNumber), std::end(cmbNumber), none))
        return m_host.getTranslation(QStringLiteral("Please select at least one field for a number"));
    return QString();
}

void frmDataConnection::btnSave_Click()
{
    // What Test refuses is not kept: every call would meet it again. The connection is closed at once; the number
    // lookup opens it when it needs it.
    const QString text = m_connectString;
    try {
        const std::shared_ptr<db::Connection> probe = db::Connection::create();
        if (!checkedChoice(*probe, true))
            return;
        // The probe is closed at once; the number lookup opens its own connection when it needs
        // one.
        probe->close();
    } catch (const db::DbError& error) {
        reportUnusable(text, error, true);
        return;
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), maskedError({text}), true, basFuncs::ReportSign::Warning);
        return;
    }
    // A list on "(none)" is saved as an empty string, and a chosen list as its bare column name.
    const auto none = [](const QComboBox* combo) { return combo->currentIndex() == 0; };
    using basCalindo::SaveRegSetting;
    SaveRegSetting(kSection, QStringLiteral("ConnectString"), text);
    SaveRegSetting(kSection, QStringLiteral("DBTable"), cmbDBTable->currentText());
    // The same ten lists as columnLists, in another order; each key comes from the list's object
    // name.
    for (QComboBox* combo : {cmbPrimKey, cmbFirstName, cmbLastName, cmbExtraField, cmbPicture, cmbNumber[0],
                             cmbNumber[1], cmbNumber[2], cmbNumber[3], cmbNumber[4]})
        SaveRegSetting(kSection, valueOf(combo), none(combo) ? QString() : chosenColumn(combo));
    for (const auto& [field, name] : captionFields())
        SaveRegSetting(kSection, name, field->text());
    // Set before accept(), because accept() runs done(), which ends exec() in SetConnection.
    m_saved = true;
    accept();
}

void frmDataConnection::showConnection(const QString& connectString)
{
    // m_connectString keeps the whole string, while the field shows only the file. For example,
    // "Provider=…;Data Source=C:\db\contacts.mdb" shows "C:\db\contacts.mdb". setText does not
    // emit textEdited, so m_connectString is not rewritten from the shortened text.
    m_connectString = connectString;
    // The file is what the user chose; the rest of the string is the provider's. A string that names no file is
    // shown as it is, its password masked.
    const auto parsed = db::ConnectionString::parse(connectString);
    const QString file = parsed ? parsed->dataSource() : QString();
    txtConnectString->setText(file.isEmpty() ? db::ConnectionString::masked(connectString) : file);
    // The end of a long path is its file's name: the field shows that end.
    txtConnectString->setCursorPosition(txtConnectString->text().size());
    // The tooltip shows the whole string with its password masked.
    txtConnectString->setToolTip(db::ConnectionString::masked(connectString));
}

// atOk chooses the DialogOk place for OK and the Dialog place for everything else.
void frmDataConnection::reportUnusable(const QString& connectString, const db::DbError& error, bool atOk)
{
    // What the user chose or typed: no advice to restart or reinstall, and no number of the engine.
    basFuncs::RaiseWarning(lookup::contactDatabaseProblem(
        m_host, connectString, error, atOk ? lookup::ProblemPlace::DialogOk : lookup::ProblemPlace::Dialog));
}

void frmDataConnection::keyReleaseEvent(QKeyEvent* event)
{
    // F1 opens help when the key is released, and the event still goes on to QDialog.
    if (event->key() == Qt::Key_F1)
        basCalindo::OpenHelp(QStringLiteral("dataconnection"));
    QDialog::keyReleaseEvent(event);
}

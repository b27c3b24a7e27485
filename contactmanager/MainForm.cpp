#include "contactmanager/MainForm.h"

#include "callwindows/ContactRow.h"
#include "common/CallerDisplayText.h"
#include "common/ErrorReport.h"
#include "common/FileChooser.h"
#include "common/FormTranslator.h"
#include "common/LanguageStartup.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/PictureReadLater.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "contactmanager/ContactImports.h"
#include "contactmanager/ContactTableProblem.h"
#include "contactmanager/ScalePictureToCanvas.h"
#include "contactmanager/basApis.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/frmEditContact.h"
#include "contactmanager/modArguments.h"
#include "monitor/links/UpdateLink.h"
#include "platform/com/ClassRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/TextFunctions.h"
#include "platform/grid/GroupingGrid.h"
#include "platform/grid/SqlRowSource.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/skype/Skype.h"
#include "plugin-interfaces/NotificationPlugin.h"

#include <QCache>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

namespace contactmanager {

namespace {

const QString kHomepage = QStringLiteral("https://www.veloran.com/");

// The window's place is its own: the main program's window keeps its place under "MainForm". A place an older
// version saved there for both is left to the main program; this window then opens where the desktop puts it.
const QString kPlaceSection = QStringLiteral("ContactManagerWin");

using basContactManager::DataSetting;

// A caption setting: its default counts only when the value is missing, not when it is empty.
QString captionSetting(const QString& name, const QString& fallback)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), name, fallback).toString();
}

struct ColumnDef
{
    const char* key;
    const char* setting;
    const char* captionSetting;
    const char* caption;
};

const ColumnDef kColumns[] = {
    {"GUID", "PrimKey", nullptr, nullptr},
    {"Picture", "Picture", nullptr, "Picture"},
    {"FirstName", "FirstName", "CaptionFirstName", "First Name"},
    {"LastName", "LastName", "CaptionLastName", "Last Name"},
    {"Extra", "ExtraField", "CaptionExtraInfo", "Extra info"},
    {"Number1", "Number1", "CaptionNumber1", "Number 1"},
    {"Number2", "Number2", "CaptionNumber2", "Number 2"},
    {"Number3", "Number3", "CaptionNumber3", "Number 3"},
    {"Number4", "Number4", "CaptionNumber4", "Number 4"},
    {"Number5", "Number5", "CaptionNumber5", "Number 5"},
};

constexpr int kPicturesKept = 256;
// How many of several selected contacts the delete question names.
constexpr qsizetype kContactsNamed = 10;
// The pictures of the list, scaled down from the editor's canvas in its proportions.
constexpr QSize kThumbnail(16, 20);
// The most pictures of the list read at once: a row scrolled past before its picture came is asked for again when it
// is drawn again.
constexpr qsizetype kPicturesReadAtOnce = 32;

} // namespace

MainForm::MainForm(std::shared_ptr<UpdateLink> update)
    : m_update(std::move(update)), m_imports(CreateContactImports()),
      m_pictures(std::make_unique<QCache<QString, QImage>>(kPicturesKept))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);

    auto* bar = addToolBar(QStringLiteral("tools"));
    bar->setMovable(false);
    auto button = [this, bar](const char* name, const char* tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(tip));
        b->setText(QLatin1String(name).mid(3));
        bar->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", "Create a new contact-entry");
    btnEdit = button("btnEdit", "Edit the chosen contact");
    btnDelete = button("btnDelete", "Delete all chosen contacts (you will be asked first)");
    btnHelp = button("btnHelp", "Open the help for the program");
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);

    // Above the list: why it is empty, when the contact table cannot be listed, and what to do.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    lblTableProblem = new QLabel(central);
    lblTableProblem->setObjectName(QStringLiteral("lblTableProblem"));
    lblTableProblem->setTextFormat(Qt::PlainText);
    lblTableProblem->setWordWrap(true);
    lblTableProblem->setMargin(8);
    lblTableProblem->hide();
    column->addWidget(lblTableProblem);
    grdContacts = new grid::GroupingGrid(central);
    grdContacts->setObjectName(QStringLiteral("grdContacts"));
    column->addWidget(grdContacts, 1);
    setCentralWidget(central);
    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(stbMain);

    tmrUnload = new QTimer(this);
    tmrUnload->setObjectName(QStringLiteral("tmrUnload"));
    tmrUnload->setInterval(100);
    tmrUnload->setSingleShot(true);
    connect(tmrUnload, &QTimer::timeout, this, &MainForm::Unload);

    dlgExportStrings = new QFileDialog(this);
    dlgExportStrings->setObjectName(QStringLiteral("dlgExportStrings"));
    dlgExportStrings->setOption(QFileDialog::DontUseNativeDialog);
    basFuncs::CloseCompletionsWithChooser(dlgExportStrings);

    auto action = [this](QMenu* menu, const char* name, const char* text) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExportTexts = action(mnuFile, "mnuExportTexts", "&Export texts");
    mnuExit = action(mnuFile, "mnuExit", "&Exit");
    mnuImport = menuBar()->addMenu(QStringLiteral("&Import"));
    mnuImport->setObjectName(QStringLiteral("mnuImport"));
    mnuImportOutlook = action(mnuImport, "mnuImportOutlook", "&Address book (vCard folder)...");
    mnuImportSkype = action(mnuImport, "mnuImportSkype", "&Skype®");
    mnuImportWAB = action(mnuImport, "mnuImportWAB", "&vCard file...");
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpIndex = action(mnuHelp, "mnuHelpIndex", "&Index");
    mnuAbout = action(mnuHelp, "mnuAbout", "&About...");
    mnuHelp->addSeparator()->setObjectName(QStringLiteral("N1"));
    mnuOpenHomepage = action(mnuHelp, "mnuOpenHomepage", "&Homepage");
    mnuLook4Update = action(mnuHelp, "mnuLook4Update", "&Look for updates");

    connect(btnNew, &QToolButton::clicked, this, &MainForm::btnNew_Click);
    connect(btnEdit, &QToolButton::clicked, this, &MainForm::btnEdit_Click);
    connect(btnDelete, &QToolButton::clicked, this, &MainForm::btnDelete_Click);
    connect(btnHelp, &QToolButton::clicked, this, [this] { DoOpenHelp(QStringLiteral("contactmanager")); });
    connect(grdContacts->view(), &QTreeView::clicked, this, &MainForm::grdContacts_Click);
    connect(grdContacts, &grid::GroupingGrid::rowDoubleClicked, this, &MainForm::btnEdit_Click);
    connect(mnuExportTexts, &QAction::triggered, this, &MainForm::mnuExportTexts_Click);
    connect(mnuExit, &QAction::triggered, this, &MainForm::Unload);
    connect(mnuImportOutlook, &QAction::triggered, this, &MainForm::mnuImportOutlook_Click);
    connect(mnuImportSkype, &QAction::triggered, this, &MainForm::mnuImportSkype_Click);
    connect(mnuImportWAB, &QAction::triggered, this, &MainForm::mnuImportWAB_Click);
    connect(mnuHelpIndex, &QAction::triggered, this, [this] { DoOpenHelp(QStringLiteral("contactmanager")); });
    connect(mnuAbout, &QAction::triggered, this, &MainForm::mnuAbout_Click);
    connect(mnuOpenHomepage, &QAction::triggered, this, &MainForm::mnuOpenHomepage_Click);
    connect(mnuLook4Update, &QAction::triggered, this, &MainForm::mnuLook4Update_Click);

    grdContacts->setCellPictureHook([this](const QVariantList& row, int) { return pictureOfRow(row); });
}

MainForm::~MainForm()
{
    // The grid outlives the picture cache (children go after members): it must not ask for pictures now.
    grdContacts->setCellPictureHook(nullptr);
}

QString MainForm::tr_(const QString& text) const
{
    return basContactManager::objLocGuru().getTranslation(text);
}

void MainForm::Form_Load()
{
    try {
        mnuExportTexts->setVisible(basContactManager::Debug);
        FormTranslator(basContactManager::objLocGuru()).TranslateForm(this);
        basFuncs::SetFormFont(this);
        grdContacts->setGroupByPrompt(tr_(QStringLiteral("Drop column header here to group by that column")));

        if (basCalindo::GetRegSetting(QStringLiteral("Options"), QStringLiteral("DataSource"), 1).toInt() != 1 &&
            !basContactManager::bAutoImport) {
            basFuncs::RaiseError(tr_(QStringLiteral(
                "\"Database\" is not set as source for contact information!{\\r}The contacts you edit in the "
                "ContactManager will not be used in your Calindo.")));
        }
        const QString connectString = DataSetting(QStringLiteral("ConnectString"));

        // The data-access check: without Qt's SQLite driver no contact can be read.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
            const int answer = MsgBox::show(
                tr_(QStringLiteral("This application needs at least Microsoft ADO 2.6.\r\nDo you want to open the "
                                   "website now to download these free components?")),
                msgbox::vbYesNo | msgbox::vbCritical, QString(), this);
            if (answer == msgbox::vbYes)
                mShellExecute::OpenDocument(QStringLiteral("https://doc.qt.io/qt-6/sql-driver.html"), 10, {}, QString(),
                                            QStringLiteral("open"));
            tmrUnload->start();
            return;
        }
        basContactManager::gContactConn = db::Connection::create();

        CheckNotificationPlugins();

        mnuImportSkype->setVisible(skype::isInstalled());
        mnuImportWAB->setVisible(m_imports->AddressBookAvailable());
        mnuImportOutlook->setVisible(
            basCalindo::GetRegSetting(QStringLiteral("Options"), QStringLiteral("DisableOutlook"), 0).toInt() != 1);

        try {
            basContactManager::gContactConn->open(connectString);
        } catch (const db::DbError&) {
            basFuncs::RaiseError(tr_(QStringLiteral("Unable to connect to database.")),
                                 ErrInfoOf(std::current_exception()), true);
        }
        // Names sort as the user's language orders them. The collation lives with the connection, which stays open
        // for the life of the program.
        try {
            db::registerLocaleCollation(*basContactManager::gContactConn);
            m_localeOrder = true;
        } catch (const db::DbError&) {
            // Closed, or another driver: the names sort by character code, which still lists every contact.
        }

        basFuncs::RestoreWindowPos(this, kPlaceSection, true);
        RefreshGrid();
        // A window never placed before opens wide enough for its columns.
        if (!basFuncs::HasSavedPlace(kPlaceSection))
            basFuncs::WidenToShowColumns(this, grdContacts->view());
        dispatchCommand();
    } catch (const std::exception& e) {
        ErrInfo err;
        err.description = QString::fromUtf8(e.what());
        basFuncs::RaiseError(QString(), err, true);
        tmrUnload->start();
    }
}

void MainForm::setupColumns(const QStringList& gone)
{
    QList<grid::GridColumn> columns;
    // Wide enough for a number as people write them, with its country code, and the cell's margins.
    const int numberWidth =
        std::max(80, grdContacts->fontMetrics().horizontalAdvance(QStringLiteral("+49 30 12345678")) +
                         4 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1));
    for (const ColumnDef& def : kColumns) {
        grid::GridColumn c;
        c.key = QLatin1String(def.key);
        c.field = c.key;
        const QString bound = DataSetting(QLatin1String(def.setting));
        if (def.captionSetting)
            c.caption = captionSetting(QLatin1String(def.captionSetting), tr_(QLatin1String(def.caption)));
        else if (def.caption)
            c.caption = tr_(QLatin1String(def.caption));
        c.width = c.key.startsWith(QStringLiteral("Number")) ? numberWidth : 80;
        c.hidden = bound.isEmpty() || gone.contains(bound, Qt::CaseInsensitive) || c.key == QStringLiteral("GUID");
        if (c.key == QStringLiteral("Picture")) {
            c.type = grid::ColumnType::Picture;
            c.width = kThumbnail.width() + 4;
            c.pictureHeight = kThumbnail.height();
        }
        columns.append(c);
    }
    grdContacts->setColumns(columns);
}

void MainForm::RefreshGrid()
{
    db::Connection& conn = *basContactManager::gContactConn;
    // Under "/command=" the user sees the editor alone, which says what is wrong where it matters (opening the
    // contact, saving it): the hidden list only logs it.
    const QString command = modArguments::GetArgument(QStringLiteral("command"), false).toString();
    const bool editorOnly = command == QStringLiteral("open") || command == QStringLiteral("new");
    QString problem;
    // The table or its key column is not there: no contact can be listed, added, changed or imported.
    bool noTable = false;
    try {
        // Another program may have rebuilt the table without a chosen column, or dropped it: the names are looked at
        // first. Without the table or its key no contact can be listed; a column that is gone is left out.
        problem = contacttable::tableOrKeyProblem(conn);
        noTable = !problem.isEmpty();
        if (problem.isEmpty()) {
            const QString table = DataSetting(QStringLiteral("DBTable"));
            QStringList settings;
            for (const ColumnDef& def : kColumns)
                settings << QLatin1String(def.setting);
            const QStringList gone = contacttable::goneColumns(conn, settings);
            const QString from = conn.checkedTable(table);
            QList<grid::SqlRowSource::Field> fields;
            for (const ColumnDef& def : kColumns) {
                const QString bound = DataSetting(QLatin1String(def.setting));
                grid::SqlRowSource::Field f;
                f.name = QLatin1String(def.key);
                // Pictures are read per shown row by the picture hook, never with the page of rows.
                const bool left = bound.isEmpty() || gone.contains(bound, Qt::CaseInsensitive);
                if (left || f.name == QStringLiteral("Picture"))
                    f.select = QStringLiteral("NULL");
                else
                    f.select = conn.checkedColumn(table, bound);
                if (m_localeOrder && def.captionSetting && !left &&
                    !QLatin1String(def.key).startsWith(QLatin1String("Number")))
                    f.orderBy = f.select + QStringLiteral(" COLLATE ") + QLatin1String(db::kLocaleCollation);
                fields.append(f);
            }
            auto source = std::make_shared<grid::SqlRowSource>(basContactManager::gContactConn, from, fields,
                                                               QStringLiteral("GUID"));
            m_pictures->clear();
            ++m_picturesGeneration;
            for (const auto& read : std::as_const(m_picturesRead))
                read->stop();
            m_picturesRead.clear();
            m_picturesReadOrder.clear();
            // The columns and the first order (last name, then first name; a column without a setting plays no part
            // in it) are set up once: a reload after a save, a delete or an import keeps the order, grouping and
            // widths the user chose.
            if (grdContacts->columnCount() == 0) {
                setupColumns(gone);
                // The same order is the list's own: a sort by any header keeps the rows of one value in it.
                QList<QPair<QString, int>> own;
                for (const QString& key : {QStringLiteral("LastName"), QStringLiteral("FirstName")}) {
                    const QString bound = DataSetting(key);
                    if (!bound.isEmpty() && !gone.contains(bound, Qt::CaseInsensitive)) {
                        grdContacts->sort(key, 1, 0);
                        own.append({key, 1});
                    }
                }
                grdContacts->setOwnOrder(own);
            }
            grdContacts->setSource(source);
            // Said once for the columns that went: a reload after every save would say it again.
            const QSet<QString> goneNow(gone.begin(), gone.end());
            if (!gone.isEmpty() && goneNow != m_goneColumnsSaid) {
                const QString what = contacttable::goneColumnsText(table, gone);
                const QString toDo = contacttable::chooseColumnsAgain(int(gone.size()));
                if (editorOnly)
                    basFuncs::LogToFile(what + QLatin1Char(' ') + toDo);
                else
                    contacttable::warn(what, tr_(gone.size() == 1
                                                     ? QStringLiteral("The list shows the contacts without it.")
                                                     : QStringLiteral("The list shows the contacts without them.")) +
                                                 QLatin1Char(' ') + toDo);
            }
            m_goneColumnsSaid = goneNow;
        }
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the database itself (locked, damaged, taken away, never opened).
        problem = contacttable::failureText(conn, error);
    }
    // What cannot work without the table or its key is not offered; it is again once the list is read.
    btnNew->setEnabled(!noTable);
    for (QAction* import : {mnuImportOutlook, mnuImportSkype, mnuImportWAB})
        import->setEnabled(!noTable);
    if (noTable) {
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
    }
    if (!problem.isEmpty()) {
        // The list keeps what it showed; the window says why it shows nothing (more), after the box has gone.
        const QString outcome = tr_(QStringLiteral("The contacts cannot be listed."));
        lblTableProblem->setText(problem + QLatin1Char(' ') + outcome);
        lblTableProblem->show();
        if (editorOnly)
            basFuncs::LogToFile(problem);
        else
            contacttable::warn(problem, outcome);
        return;
    }
    lblTableProblem->hide();
    lblTableProblem->clear();
    setFocus();
    grdContacts_Click();
}

QImage MainForm::pictureOfRow(const QVariantList& row)
{
    const QString key = row.value(0).toString();
    const QString column = DataSetting(QStringLiteral("Picture"));
    if (key.isEmpty() || column.isEmpty() || !basContactManager::gContactConn)
        return QImage();
    if (const QImage* kept = m_pictures->object(key))
        return *kept;
    if (m_picturesRead.contains(key))
        return QImage();
    QByteArray bytes;
    try {
        db::Connection& conn = *basContactManager::gContactConn;
        const QString table = DataSetting(QStringLiteral("DBTable"));
        const QString keyColumn = DataSetting(QStringLiteral("PrimKey"));
        // The row's own picture, named as the editor names the row.
        if (const std::optional<QVariant> stored = callwindows::StoredContactKey(conn, table, keyColumn, key)) {
            const db::Recordset rs = conn.execute(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                                      .arg(conn.checkedColumn(table, column), conn.checkedTable(table),
                                                           conn.checkedColumn(table, keyColumn)),
                                                  {*stored});
            if (!rs.eof())
                bytes = rs.value(0).toByteArray();
        }
    } catch (const db::DbError&) {
        // A picture that cannot be read shows as none.
    }
    if (bytes.isEmpty()) {
        m_pictures->insert(key, new QImage());
        return QImage();
    }
    // A camera's photo in the column takes a second or more to read: it is read off the window's thread, and the row
    // is drawn again with it once it is there.
    if (m_picturesReadOrder.size() >= kPicturesReadAtOnce) {
        const QString oldest = m_picturesReadOrder.takeFirst();
        if (const auto read = m_picturesRead.take(oldest))
            read->stop();
    }
    const int generation = m_picturesGeneration;
    m_picturesRead.insert(
        key, picturereader::ReadPictureBytesLater(
                 bytes, kPictureCanvas, this, [this, key, generation](const picturereader::PictureRead& read) {
                     m_picturesRead.remove(key);
                     m_picturesReadOrder.removeOne(key);
                     if (generation != m_picturesGeneration)
                         return;
                     const QImage thumb = read.image.isNull() ? QImage()
                                                              : read.image.scaled(kThumbnail, Qt::KeepAspectRatio,
                                                                                  Qt::SmoothTransformation);
                     m_pictures->insert(key, new QImage(thumb));
                     grdContacts->view()->viewport()->update();
                 }));
    m_picturesReadOrder.append(key);
    return QImage();
}

void MainForm::grdContacts_Click()
{
    btnDelete->setEnabled(true);
    btnEdit->setEnabled(true);
}

QString MainForm::contactNameOfRow(qint64 dataIndex) const
{
    const QString name = (grdContacts->dataValue(dataIndex, QStringLiteral("FirstName")).toString() + QLatin1Char(' ') +
                          grdContacts->dataValue(dataIndex, QStringLiteral("LastName")).toString())
                             .trimmed();
    // The first number tells two contacts of one name apart.
    QString number;
    for (int i = 1; i <= 5 && number.isEmpty(); ++i)
        number = grdContacts->dataValue(dataIndex, QStringLiteral("Number%1").arg(i)).toString().trimmed();
    return basSingle::CallerDisplayText(number, name);
}

QString MainForm::deleteQuestion(const QList<qint64>& dataIndexes) const
{
    // The contacts are named as the list shows them when the user asks, so that the ones deleted are the ones
    // the user sees in the question.
    if (dataIndexes.isEmpty())
        return tr_(QStringLiteral("Are you sure to DELETE the selected contact(s)?"));
    if (dataIndexes.size() == 1) {
        QString text = tr_(QStringLiteral("Are you sure to DELETE the contact %s?"));
        if (const qsizetype at = text.indexOf(QStringLiteral("%s")); at >= 0)
            text.replace(at, 2, contactNameOfRow(dataIndexes.first()));
        return text;
    }
    QString text = tr_(QStringLiteral("Are you sure to DELETE these %s contacts?"));
    if (const qsizetype at = text.indexOf(QStringLiteral("%s")); at >= 0)
        text.replace(at, 2, QString::number(dataIndexes.size()));
    const qsizetype named = std::min<qsizetype>(dataIndexes.size(), kContactsNamed);
    for (qsizetype i = 0; i < named; ++i)
        text += QLatin1Char('\r') + contactNameOfRow(dataIndexes.at(i));
    if (dataIndexes.size() > named) {
        QString more = tr_(QStringLiteral("and %s more"));
        if (const qsizetype at = more.indexOf(QStringLiteral("%s")); at >= 0)
            more.replace(at, 2, QString::number(dataIndexes.size() - named));
        text += QLatin1Char('\r') + more;
    }
    return text;
}

void MainForm::btnDelete_Click()
{
    // What is asked about is what is deleted: the keys are taken with the names.
    const QList<qint64> selected = grdContacts->selectedVisibleDataRows();
    QStringList keys;
    db::Connection& conn = *basContactManager::gContactConn;
    QString problem;
    try {
        // Another program may have dropped the table or its key column since the list was read: nothing is asked
        // about that cannot be deleted.
        problem = contacttable::tableOrKeyProblem(conn);
        if (problem.isEmpty())
            keys = grdContacts->keysOfDataRows(selected);
    } catch (const db::DbError& error) {
        problem = contacttable::failureText(conn, error);
    }
    if (!problem.isEmpty()) {
        contacttable::warn(problem, tr_(QStringLiteral("Nothing was deleted.")));
        return;
    }
    if (MsgBox::show(deleteQuestion(selected), msgbox::vbYesNo | msgbox::vbQuestion, QString(), this) != msgbox::vbYes)
        return;
    // Each contact is deleted on its own; what stopped one is said once, however many it stopped.
    QStringList problems;
    qsizetype failed = 0;
    for (const QString& key : keys) {
        const QString problem = basContactManager::DeleteContact(key);
        if (problem.isEmpty())
            continue;
        ++failed;
        if (!problems.contains(problem))
            problems << problem;
    }
    const QString outcome =
        failed == keys.size()
            ? tr_(QStringLiteral("Nothing was deleted."))
            : basContactManager::objLocGuru().getTranslation(QStringLiteral("%s of the %s contacts were not deleted."),
                                                             {QString::number(failed), QString::number(keys.size())});
    for (const QString& problem : std::as_const(problems))
        contacttable::warn(problem, outcome);
    // With nothing deleted the list stays as it is: a reload would only say the same again.
    if (keys.isEmpty() || failed < keys.size())
        RefreshGrid();
}

void MainForm::btnEdit_Click()
{
    const qint64 row = grdContacts->currentRow();
    if (row < 0)
        return;
    const QString key = grdContacts->cellValue(row, 0).toString();
    if (key.isEmpty())
        return;
    // A window of its own: it stays open when the list closes (the list deletes itself then).
    auto* editor = new frmEditContact(this);
    editor->ShowWithContact(key, false);
}

void MainForm::btnNew_Click()
{
    auto* editor = new frmEditContact(this);
    editor->ShowWithNewContact(QString(), QString(), QString());
}

void MainForm::dispatchCommand()
{
    // A plug-in that forbids editing contacts forbids the editor of the command line too.
    if (tmrUnload->isActive())
        return;
    const QString command = modArguments::GetArgument(QStringLiteral("command"), false).toString();
    if (command != QStringLiteral("open") && command != QStringLiteral("new"))
        return;
    m_dispatched = true;
    hide();
    // The editor is the only window the user sees: a top-level window of its own, and the program ends
    // when it closes.
    auto* editor = new frmEditContact(this);
    connect(editor, &QObject::destroyed, this, &MainForm::Unload);
    if (command == QStringLiteral("open"))
        editor->ShowWithContact(modArguments::GetArgument(QStringLiteral("guid"), false).toString(), true);
    else
        editor->ShowWithNewContact(modArguments::GetArgument(QStringLiteral("number"), true).toString(),
                                   modArguments::GetArgument(QStringLiteral("name"), true).toString(),
                                   modArguments::GetArgument(QStringLiteral("extra"), true).toString());
}

void MainForm::CheckNotificationPlugins()
{
    const QStringList names = basRegistry::EnumRegKeys(
        basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + QStringLiteral("\\NotificationPlugins"));
    for (const QString& progId : names) {
        if (progId.isEmpty() || progId.startsWith(QLatin1Char('_')))
            continue;
        std::unique_ptr<QObject> object;
        try {
            object = ClassRegistry::instance().create(progId);
        } catch (const std::exception&) {
            continue;
        }
        auto* plugin = qobject_cast<NotificationPlugin*>(object.get());
        if (!plugin)
            continue;
        try {
            if (!plugin->Init(this)) {
                basFuncs::RaiseError(basContactManager::objLocGuru().getTranslation(
                    QStringLiteral("Unable to init plugin %s"), {progId}));
                continue;
            }
            if (plugin->DisablesFeature(QStringLiteral("EditContacts"))) {
                basFuncs::RaiseError(
                    tr_(QStringLiteral("One of the installed Notification-Plugins permits the contacts to be edited")));
                tmrUnload->start();
                return;
            }
        } catch (const std::exception&) {
            continue;
        }
    }
}

bool MainForm::isClosing() const
{
    return tmrUnload->isActive() || m_unloaded;
}

void MainForm::notAvailableUnattended(const QString& source)
{
    // Only an unattended run reaches a hidden item's handler; it says why it imported nothing.
    if (basContactManager::bAutoImport)
        basContactManager::TellUnattended(basContactManager::objLocGuru().getTranslation(
            QStringLiteral("Auto-import from %s: the source is not available"), {source}));
}

void MainForm::mnuImportOutlook_Click()
{
    if (mnuImportOutlook->isVisible())
        m_imports->ShowImport(ImportSource::Outlook, this);
    else
        notAvailableUnattended(QStringLiteral("the address book"));
}

void MainForm::mnuImportSkype_Click()
{
    if (mnuImportSkype->isVisible())
        m_imports->ShowImport(ImportSource::Skype, this);
    else
        notAvailableUnattended(QStringLiteral("Skype"));
}

void MainForm::mnuImportWAB_Click()
{
    if (mnuImportWAB->isVisible())
        m_imports->ShowImport(ImportSource::AddressBook, this);
    else
        notAvailableUnattended(QStringLiteral("the vCard file"));
}

QObject* MainForm::objLocGuru() const
{
    return &basContactManager::objLocGuru();
}

void MainForm::DoOpenHelp(const QString& strTopic)
{
    basCalindo::OpenHelp(strTopic);
}

void MainForm::DoLogStr(const QString& sLogText)
{
    basFuncs::LogToFile(sLogText);
}

void MainForm::mnuAbout_Click()
{
    // Without a parent, since the list deletes itself when it closes; modal, and kept over the list by the
    // window system.
    const std::unique_ptr<QDialog> about = m_update ? m_update->NewAboutBox() : nullptr;
    if (!about)
        return;
    about->setWindowModality(Qt::ApplicationModal);
    about->winId();
    if (QWindow* box = about->windowHandle())
        box->setTransientParent(windowHandle());
    about->exec();
}

void MainForm::mnuOpenHomepage_Click()
{
    mShellExecute::OpenDocument(kHomepage, 10, {}, QString(), QStringLiteral("open"));
}

void MainForm::mnuLook4Update_Click()
{
    if (m_update)
        m_update->CheckForUpdate(true);
}

void MainForm::mnuExportTexts_Click()
{
    const QString column =
        basCalindo::GetRegSetting(QString(), QStringLiteral("LanguageColumn"), QStringLiteral("Native")).toString();
    if (column != QStringLiteral("Native")) {
        MsgBox::show(tr_(QStringLiteral("Please switch to English first")), msgbox::vbOKOnly, QString(), this);
        return;
    }
    QWidget* self = this;
    if (!LocGuruP_BAS::ExportTexts(self, dlgExportStrings, true))
        return;
    // The other windows of the program follow into the same file without asking again, each loaded for
    // it; the export lets each go afterwards, and a window whose export failed is let go here.
    // None of them has the list as parent: the list deletes itself when it closes.
    std::unique_ptr<QDialog> about = m_update ? m_update->NewAboutBox() : nullptr;
    QWidget* others[] = {about.release(), new frmEditContact(this), m_imports->NewOutlookDialogForExport(nullptr)};
    for (QWidget* window : others) {
        if (!window)
            continue;
        QPointer<QWidget> guard(window);
        LocGuruP_BAS::ExportTexts(window, dlgExportStrings, false);
        if (window && guard)
            delete window;
    }
    LocGuruP_BAS::ReportExportedTexts(dlgExportStrings);
}

void MainForm::Unload()
{
    if (m_unloaded)
        return;
    close();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        m_unloaded = true;
        // An unattended import shows the list only while it runs, where nobody placed it: the place the user gave the
        // list stays as it was.
        if (!basContactManager::bAutoImport)
            basFuncs::SaveWindowPos(this, kPlaceSection);
        emit unloaded();
        deleteLater();
    }
    event->accept();
}

} // namespace contactmanager

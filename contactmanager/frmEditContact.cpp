#include "contactmanager/frmEditContact.h"

#include "callwindows/ContactRow.h"
#include "common/ContactGone.h"
#include "common/ErrorReport.h"
#include "common/FileChooser.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/PictureReadLater.h"
#include "common/PictureReader.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "contactmanager/ContactTableProblem.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/ScalePictureToCanvas.h"
#include "contactmanager/basApis.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/modArguments.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/msgbox/MsgBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace contactmanager {

namespace {

struct FieldDef
{
    const char* label;
    const char* box;
    const char* column;
    const char* captionSetting;
    const char* caption;
    int maxLength;
};

const FieldDef kFields[8] = {
    {"lblFirstName", "txtFirstName", "FirstName", "CaptionFirstName", "First Name", 100},
    {"lblLastName", "txtLastName", "LastName", "CaptionLastName", "Last Name", 100},
    {"lblExtra", "txtExtra", "ExtraField", "CaptionExtraInfo", "Extra info", 100},
    {"lblNumber1", "txtNumber1", "Number1", "CaptionNumber1", "Number 1", 30},
    {"lblNumber2", "txtNumber2", "Number2", "CaptionNumber2", "Number 2", 30},
    {"lblNumber3", "txtNumber3", "Number3", "CaptionNumber3", "Number 3", 30},
    {"lblNumber4", "txtNumber4", "Number4", "CaptionNumber4", "Number 4", 30},
    {"lblNumber5", "txtNumber5", "Number5", "CaptionNumber5", "Number 5", 30},
};

using basContactManager::DataSetting;

// Widths of the form's labels and text boxes.
constexpr double kLabelWidthTwips = 1545;
constexpr double kBoxWidthTwips = 3075;

QImage placeholderPicture()
{
    QImage image(kThumbnailCanvas, QImage::Format_RGB32);
    image.fill(QColor(0xe0, 0xe0, 0xe0));
    QPainter painter(&image);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawEllipse(QRect(14, 8, 20, 22));
    painter.drawArc(QRect(6, 34, 36, 40), 0, 180 * 16);
    return image;
}

// The column's quoted name, or empty when it has no setting or the table has no such column: such a
// column is neither read nor written.
QString usableColumn(db::Connection& conn, const QString& table, const QString& setting)
{
    const QString name = DataSetting(setting);
    if (name.isEmpty())
        return QString();
    try {
        return conn.checkedColumn(table, name);
    } catch (const db::DbError&) {
        return QString();
    }
}

} // namespace

frmEditContact::frmEditContact(MainForm* list) : QDialog(nullptr), m_list(list)
{
    setObjectName(QStringLiteral("frmEditContact"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit contact"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    layout->addLayout(fields);
    for (int i = 0; i < 8; ++i) {
        labels[i] = new QLabel(QLatin1String(kFields[i].caption), this);
        labels[i]->setObjectName(QLatin1String(kFields[i].label));
        boxes[i] = new QLineEdit(this);
        boxes[i]->setObjectName(QLatin1String(kFields[i].box));
        // The form's own widths: a name of common length shows whole, and the title has room.
        labels[i]->setMinimumWidth(int(std::lround(kLabelWidthTwips / basFuncs::TwipsPerPixelX())));
        boxes[i]->setMinimumWidth(int(std::lround(kBoxWidthTwips / basFuncs::TwipsPerPixelX())));
        fields->addWidget(labels[i], i, 0);
        fields->addWidget(boxes[i], i, 1);
        connect(boxes[i], &QLineEdit::textChanged, this, [this] { setChanged(true); });
        connect(boxes[i], &QLineEdit::textEdited, this, [this, i](const QString& text) { edited(i, text); });
    }
    txtFirstName = boxes[0];
    txtLastName = boxes[1];
    txtExtra = boxes[2];

    lblPicture = new QLabel(QStringLiteral("Picture"), this);
    lblPicture->setObjectName(QStringLiteral("lblPicture"));
    btnPicture = new QToolButton(this);
    btnPicture->setObjectName(QStringLiteral("btnPicture"));
    btnPicture->setIconSize(kThumbnailCanvas);
    btnPicture->setIcon(QIcon(QPixmap::fromImage(placeholderPicture())));
    btnPicture->installEventFilter(this);
    fields->addWidget(lblPicture, 8, 0);
    fields->addWidget(btnPicture, 8, 1, Qt::AlignLeft);

    lblSaveWaits = new QLabel(this);
    lblSaveWaits->setObjectName(QStringLiteral("lblSaveWaits"));
    lblSaveWaits->setWordWrap(true);
    lblSaveWaits->setVisible(false);
    layout->addWidget(lblSaveWaits);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    btnCancel = new QPushButton(QStringLiteral("&Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnSave->setEnabled(false);
    btnDelete->setEnabled(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnSave);

    dlgImage = new QFileDialog(this, QStringLiteral("Choose image"));
    dlgImage->setObjectName(QStringLiteral("dlgImage"));
    dlgImage->setOption(QFileDialog::DontUseNativeDialog);
    dlgImage->setFileMode(QFileDialog::ExistingFile);
    basFuncs::CloseCompletionsWithChooser(dlgImage);
    // Every kind the picture reader takes.
    dlgImage->setNameFilters({QStringLiteral("Supported formats (*.bmp *.gif *.jpg *.jpeg *.png)"),
                              QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("JPG image (*.jpg *.jpeg)"),
                              QStringLiteral("GIF Image (*.gif)"), QStringLiteral("PNG image (*.png)"),
                              QStringLiteral("All files (*)")});
    mnuPic = new QMenu(QStringLiteral("pic"), this);
    mnuPic->setObjectName(QStringLiteral("mnuPic"));
    mnuRemoveImage = mnuPic->addAction(QStringLiteral("&remove picture"));
    mnuRemoveImage->setObjectName(QStringLiteral("mnuRemoveImage"));

    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (btnSave_Click())
            close();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnDelete, &QPushButton::clicked, this, &frmEditContact::btnDelete_Click);
    connect(btnPicture, &QToolButton::clicked, this, &frmEditContact::btnPicture_Click);
    connect(mnuRemoveImage, &QAction::triggered, this, &frmEditContact::removePicture);

    Form_Load();
}

frmEditContact::~frmEditContact() = default;

QString frmEditContact::tr_(const QString& text) const
{
    return basContactManager::objLocGuru().getTranslation(text);
}

void frmEditContact::Form_Load()
{
    FormTranslator(basContactManager::objLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    for (int i = 0; i < 8; ++i) {
        labels[i]->setText(basCalindo::GetRegSetting(QStringLiteral("Data"), QLatin1String(kFields[i].captionSetting),
                                                     tr_(QLatin1String(kFields[i].caption)))
                               .toString());
        const bool shown = !DataSetting(QLatin1String(kFields[i].column)).isEmpty();
        labels[i]->setVisible(shown);
        boxes[i]->setVisible(shown);
    }
    const bool picture = !DataSetting(QStringLiteral("Picture")).isEmpty();
    lblPicture->setVisible(picture);
    btnPicture->setVisible(picture);
    const bool command = modArguments::GetArgument(QStringLiteral("command"), false).isValid();
    btnDelete->setVisible(!command);
    // Under "/command=" the editor is all the user sees of the program: a window of its own that a task
    // bar lists, not a dialog that the window manager marks as belonging to the hidden list.
    if (command)
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

void frmEditContact::setChanged(bool changed)
{
    m_changed = changed;
    btnSave->setEnabled(changed);
}

void frmEditContact::edited(int box, const QString& text)
{
    // The limits hold for typing only: a longer stored value stays whole, but typing cannot lengthen it.
    const int limit = kFields[box].maxLength;
    if (text.size() > limit && text.size() > m_previous[box].size()) {
        const int cursor = boxes[box]->cursorPosition() - int(text.size() - m_previous[box].size());
        boxes[box]->setText(m_previous[box]);
        boxes[box]->setCursorPosition(qMax(0, cursor));
        return;
    }
    m_previous[box] = text;
}

void frmEditContact::ShowWithContact(const QString& sGUID, bool modal)
{
    sContactKey = sGUID;
    db::Connection& conn = *basContactManager::gContactConn;
    QString problem;
    try {
        // Another program may have rebuilt the table without the key column, or dropped it: the names are looked at
        // first, and what is gone is said in words.
        problem = contacttable::tableOrKeyProblem(conn);
    } catch (const db::DbError& error) {
        problem = contacttable::failureText(conn, error);
    }
    if (!problem.isEmpty()) {
        contacttable::warn(problem, tr_(QStringLiteral("The contact cannot be opened.")));
        // The window is not shown; it goes as a closed one does.
        deleteLater();
        return;
    }
    try {
        const QString table = DataSetting(QStringLiteral("DBTable"));
        const QString keyColumn = DataSetting(QStringLiteral("PrimKey"));
        // The row the key names as the call windows find it (as written before any other form); its save and delete
        // name the row by the same value.
        const std::optional<QVariant> stored = callwindows::StoredContactKey(conn, table, keyColumn, sGUID);
        m_keyValue = stored ? *stored : QVariant(sGUID);
        db::Recordset rs;
        if (stored)
            rs = conn.execute(QStringLiteral("SELECT * FROM %1 WHERE %2=?")
                                  .arg(conn.checkedTable(table), conn.checkedColumn(table, keyColumn)),
                              {*stored});
        const bool found = rs.isOpen() && !rs.eof();
        if (found) {
            for (int i = 0; i < 8; ++i) {
                const QString column = DataSetting(QLatin1String(kFields[i].column));
                if (!column.isEmpty() && rs.hasField(column))
                    boxes[i]->setText(rs.value(column).toString());
                m_previous[i] = boxes[i]->text();
            }
            const QString pictureColumn = DataSetting(QStringLiteral("Picture"));
            if (!pictureColumn.isEmpty() && rs.hasField(pictureColumn)) {
                db::Recordset copy = rs;
                const QImage loaded = basApis::LoadPictureFromField(copy, pictureColumn);
                bHasPicture = !loaded.isNull();
                if (bHasPicture) {
                    m_canvas = loaded;
                    ShowPictureOnButton();
                }
            }
        }
        bNewContact = !found;
        // The call windows open a contact of a call: one deleted since is gone, and an empty editor would only hide
        // that (its Save would add a stranger). The window is not shown, and the program ends as after the editor.
        if (bNewContact &&
            modArguments::GetArgument(QStringLiteral("command"), false).toString() == QLatin1String("open")) {
            basFuncs::ReportContactGone(basFuncs::ContactStore::Database);
            deleteLater();
            return;
        }
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the database itself (locked, damaged, taken away meanwhile).
        contacttable::warn(contacttable::failureText(conn, error),
                           tr_(QStringLiteral("The contact cannot be opened.")));
        // The window is not shown; it goes as a closed one does.
        deleteLater();
        return;
    }
    btnDelete->setEnabled(!bNewContact);
    setChanged(false);
    setWindowTitle(tr_(QStringLiteral("Edit contact")));
    showEditor(modal);
}

void frmEditContact::ShowWithNewContact(const QString& sNumber, const QString& sName, const QString& sExtra)
{
    setWindowTitle(tr_(QStringLiteral("New contact")));
    boxes[3]->setText(sNumber);
    txtLastName->setText(sName);
    txtExtra->setText(sExtra);
    for (int i = 0; i < 8; ++i)
        m_previous[i] = boxes[i]->text();
    bHasPicture = false;
    bNewContact = true;
    btnDelete->setEnabled(false);
    setChanged(false);
    // A contact filled in from a call can be saved as it comes; closing it untouched still asks nothing.
    btnSave->setEnabled(!sNumber.isEmpty() || !sName.isEmpty() || !sExtra.isEmpty());
    showEditor(true);
}

void frmEditContact::showEditor(bool modal)
{
    // A text longer than its box shows its beginning, as a name is read, not the end that filling it scrolled to.
    for (QLineEdit* box : boxes)
        box->setCursorPosition(0);
    // Modal without a loop of its own: the caller goes on, and the window's close ends the wait.
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // Opened from the list, the editor is the list's: the window system keeps it over the list. It is no
    // child of the list, which deletes itself when it closes while its editors stay open.
    if (m_list && m_list->isVisible() && windowType() == Qt::Dialog) {
        winId();
        if (QWindow* window = windowHandle())
            window->setTransientParent(m_list->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

bool frmEditContact::btnSave_Click()
{
    auto trimmedEmpty = [this](int i) { return boxes[i]->text().trimmed().isEmpty(); };
    if (trimmedEmpty(0) && trimmedEmpty(1) && trimmedEmpty(2)) {
        MsgBox::show(tr_(QStringLiteral("Please enter either Firstname, Lastname or Extra info")),
                     msgbox::vbOKOnly | msgbox::vbInformation, QString(), this);
        return false;
    }
    if (trimmedEmpty(3) && trimmedEmpty(4) && trimmedEmpty(5) && trimmedEmpty(6) && trimmedEmpty(7)) {
        MsgBox::show(tr_(QStringLiteral("Please enter at least one telephone-number")),
                     msgbox::vbOKOnly | msgbox::vbInformation, QString(), this);
        return false;
    }
    // A picture chosen and still being read would be left out: the save is made once it is read (and the editor
    // closes then, as after Save). The window answers meanwhile.
    if (m_pictureRead) {
        m_saveWhenRead = true;
        showSaveWaiting(true);
        return false;
    }
    // A save refused keeps every edit in the editor, and says why.
    const QString kept = tr_(QStringLiteral("Nothing was saved: your changes stay in the editor."));
    db::Connection& conn = *basContactManager::gContactConn;
    try {
        // Another program may have rebuilt the table without a chosen column, or dropped it: the names are looked
        // at first.
        if (const QString problem = contacttable::tableOrKeyProblem(conn); !problem.isEmpty()) {
            contacttable::warn(problem, kept);
            return false;
        }
        const QString table = DataSetting(QStringLiteral("DBTable"));
        const QString quotedTable = conn.checkedTable(table);
        // What the user gave for a column that is gone would be lost in silence: the save is refused and says where.
        QStringList goneColumns;
        QStringList goneFields;
        const auto noteGone = [&](const QString& setting, const QString& field) {
            const QString column = DataSetting(setting);
            if (!column.isEmpty() && !contacttable::hasColumn(conn, table, column)) {
                goneColumns << column;
                goneFields << field;
            }
        };
        for (int i = 0; i < 8; ++i)
            if (!boxes[i]->text().isEmpty())
                noteGone(QLatin1String(kFields[i].column), labels[i]->text());
        if (bHasPicture)
            noteGone(QStringLiteral("Picture"), lblPicture->text());
        if (!goneColumns.isEmpty()) {
            const QString fields = lookup::quotedNames(goneFields);
            contacttable::warn(contacttable::goneColumnsText(table, goneColumns),
                               kept + QLatin1Char(' ') + contacttable::chooseColumnsAgain(int(goneColumns.size())) +
                                   QLatin1Char(' ') +
                                   basContactManager::objLocGuru().getTranslation(
                                       QStringLiteral("Or empty %s to save the rest."), {fields}));
            return false;
        }
        QStringList columns;
        QVariantList values;
        for (int i = 0; i < 8; ++i) {
            const QString column = usableColumn(conn, table, QLatin1String(kFields[i].column));
            if (column.isEmpty())
                continue;
            columns.append(column);
            values.append(boxes[i]->text());
        }
        const QString pictureColumn = usableColumn(conn, table, QStringLiteral("Picture"));
        if (!pictureColumn.isEmpty()) {
            if (bHasPicture) {
                QByteArray bytes;
                // A picture that cannot be stored whole leaves the column as it was.
                if (basApis::SavePictureToField(m_canvas, [&bytes](const QByteArray& piece) { bytes += piece; })) {
                    columns.append(pictureColumn);
                    values.append(bytes);
                }
            } else {
                columns.append(pictureColumn);
                values.append(QVariant(QMetaType(QMetaType::QByteArray)));
            }
        }
        const QString keyColumn = conn.checkedColumn(table, DataSetting(QStringLiteral("PrimKey")));
        if (bNewContact) {
            columns.prepend(keyColumn);
            values.prepend(basApis::NewGuidString());
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks.append(QStringLiteral("?"));
            conn.executeCommand(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quotedTable, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values);
        } else {
            QStringList sets;
            for (const QString& column : columns)
                sets.append(column + QStringLiteral("=?"));
            values.append(m_keyValue);
            const qint64 changed =
                conn.executeCommand(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                                        .arg(quotedTable, sets.join(QStringLiteral(", ")), keyColumn),
                                    values);
            // The row went away since it was loaded: a deleted contact is no fault of the program.
            if (changed != 1) {
                contacttable::warn(basFuncs::ContactGoneText(basFuncs::ContactStore::Database), kept);
                return false;
            }
        }
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the database itself (locked, damaged, taken away meanwhile).
        contacttable::warn(contacttable::failureText(conn, error), kept);
        return false;
    }
    if (m_list)
        m_list->RefreshGrid();
    setChanged(false);
    return true;
}

void frmEditContact::btnDelete_Click()
{
    if (MsgBox::show(tr_(QStringLiteral("Are you sure to DELETE the selected contact?")),
                     msgbox::vbYesNo | msgbox::vbQuestion, QString(), this) != msgbox::vbYes)
        return;
    if (const QString problem = basContactManager::DeleteContact(sContactKey); !problem.isEmpty()) {
        contacttable::warn(problem, tr_(QStringLiteral("Nothing was deleted.")));
        return;
    }
    // A picture chosen for the deleted contact is of no use any more.
    dropPictureRead();
    if (m_list)
        m_list->RefreshGrid();
    setChanged(false);
    close();
}

void frmEditContact::closeEvent(QCloseEvent* event)
{
    if (m_saveWhenRead && m_pictureRead) {
        if (!leaveSaveWaiting()) {
            event->ignore();
            return;
        }
    } else if (m_changed || m_pictureRead) {
        // A picture chosen and still being read is a change too.
        const int answer =
            MsgBox::show(tr_(QStringLiteral("Save changes?")), msgbox::vbYesNo | msgbox::vbQuestion, QString(), this);
        // Yes with a save refused or failed keeps the edits on screen; only No lets them go. Yes while the picture is
        // read saves once it is read, and closes then.
        if (answer == msgbox::vbYes && !btnSave_Click()) {
            event->ignore();
            return;
        }
    }
    // The picture no longer wanted is not read on, nor saved when it comes.
    dropPictureRead();
    event->accept();
    if (m_list && m_list->isVisible())
        m_list->activateWindow();
}

void frmEditContact::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        basCalindo::OpenHelp(QStringLiteral("editcontact"));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmEditContact::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnPicture) {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            removePicture();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            mnuPic->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmEditContact::btnPicture_Click()
{
    // Where the last picture came from, else the data folder where the program keeps its own pictures.
    dlgImage->setDirectory(basFuncs::ChooserFolder(m_pictureFile));
    dlgImage->selectFile(QString());
    if (dlgImage->exec() != QDialog::Accepted)
        return;
    const QStringList files = dlgImage->selectedFiles();
    if (!files.isEmpty() && !files.first().isEmpty())
        choosePicture(files.first());
}

void frmEditContact::choosePicture(const QString& fileName)
{
    if (m_pictureRead)
        m_pictureRead->stop();
    else
        m_saveEnabledBeforeRead = btnSave->isEnabled();
    // The choice is a change from now on: Save waits for the picture rather than leave it out.
    btnSave->setEnabled(true);
    // A camera's photo takes a second or two to read: the editor answers meanwhile.
    m_pictureReadFile = fileName;
    m_pictureRead = picturereader::ReadPictureFileLater(
        fileName, kPictureCanvas, this, [this, fileName](const picturereader::PictureRead& read) {
            m_pictureRead.reset();
            const bool taken = takeChosenPicture(fileName, read);
            if (!taken)
                btnSave->setEnabled(m_changed || m_saveEnabledBeforeRead);
            saveWaitingForPicture(taken);
            emit pictureChosen(taken);
        });
    showPictureReading();
}

void frmEditContact::saveWaitingForPicture(bool taken)
{
    if (!m_saveWhenRead)
        return;
    m_pictureTaken = taken;
    // Closing asks meanwhile: its answer decides.
    if (m_askingToLeave)
        return;
    m_saveWhenRead = false;
    showSaveWaiting(false);
    // A picture that could not be used was said with the save left undone (takeChosenPicture): the editor stays.
    if (taken && btnSave_Click())
        close();
}

void frmEditContact::dropPictureRead()
{
    m_saveWhenRead = false;
    showSaveWaiting(false);
    if (m_pictureRead) {
        m_pictureRead->stop();
        m_pictureRead.reset();
    }
}

void frmEditContact::showSaveWaiting(bool waiting)
{
    if (waiting) {
        QString text = tr_(QStringLiteral("Saving as soon as the picture \"%s\" is read. Close to save without it, "
                                          "or to leave the contact unsaved."));
        // The file's name goes in after the translation, so nothing in it is read as a placeholder.
        if (const qsizetype at = text.indexOf(QStringLiteral("%s")); at >= 0)
            text.replace(at, 2, QDir::toNativeSeparators(m_pictureReadFile));
        lblSaveWaits->setText(text);
    }
    lblSaveWaits->setVisible(waiting);
}

bool frmEditContact::leaveSaveWaiting()
{
    QString prompt = tr_(QStringLiteral("The picture \"%s\" is still being read: the contact is saved once it is."));
    if (const qsizetype at = prompt.indexOf(QStringLiteral("%s")); at >= 0)
        prompt.replace(at, 2, QDir::toNativeSeparators(m_pictureReadFile));
    prompt += QLatin1Char('\r') + tr_(QStringLiteral("Save it now without that picture?")) + QLatin1Char('\r') +
              tr_(QStringLiteral("Yes saves it now and closes, No closes without saving, Cancel waits for the "
                                 "picture."));
    // A picture that comes while the box is open is taken, and the answer decides what becomes of the save.
    m_askingToLeave = true;
    const int answer = MsgBox::show(prompt, msgbox::vbYesNoCancel | msgbox::vbQuestion, QString(), this);
    m_askingToLeave = false;
    if (!m_pictureRead) {
        m_saveWhenRead = false;
        showSaveWaiting(false);
        if (answer == msgbox::vbNo)
            return true;
        // Waited for and come, but no picture: said with the save left undone, as ever.
        if (answer != msgbox::vbYes && !m_pictureTaken)
            return false;
        return btnSave_Click();
    }
    switch (answer) {
    case msgbox::vbYes: {
        // The picture place shows again what it showed before the choice, which is what is saved.
        dropPictureRead();
        if (bHasPicture)
            ShowPictureOnButton();
        else
            btnPicture->setIcon(QIcon(QPixmap::fromImage(placeholderPicture())));
        // A save refused or failed keeps the edits on screen, as it says.
        return btnSave_Click();
    }
    case msgbox::vbNo:
        return true;
    default:
        return false;
    }
}

bool frmEditContact::takeChosenPicture(const QString& fileName, const picturereader::PictureRead& read)
{
    const QImage canvas = ScalePictureToCanvas(read.image);
    if (canvas.isNull()) {
        // The place shows again what it showed before.
        if (bHasPicture)
            ShowPictureOnButton();
        else
            btnPicture->setIcon(QIcon(QPixmap::fromImage(placeholderPicture())));
        // The user chose the file: the box names it and says what is wrong with it, so another can be chosen.
        const picturereader::ProblemText problem = picturereader::DescribeProblem(read);
        QVariantList values;
        for (const QString& value : problem.values)
            values.append(value);
        // The file's name goes in after the translation, so nothing in it is read as a placeholder or line break.
        QString prompt = tr_(QStringLiteral("The picture \"%s\" cannot be used."));
        if (const qsizetype at = prompt.indexOf(QStringLiteral("%s")); at >= 0)
            prompt.replace(at, 2, QDir::toNativeSeparators(fileName));
        prompt += QLatin1Char('\r') + basContactManager::objLocGuru().getTranslation(problem.text, values) +
                  QLatin1Char('\r') + tr_(QStringLiteral("Choose another picture file."));
        // A save that waited for the picture is not made without it.
        if (m_saveWhenRead)
            prompt += QLatin1Char('\r') + tr_(QStringLiteral("Nothing was saved: your changes stay in the editor."));
        MsgBox::show(prompt, msgbox::vbExclamation, QString(), this);
        return false;
    }
    m_canvas = canvas;
    m_pictureFile = fileName;
    ShowPictureOnButton();
    bHasPicture = true;
    setChanged(true);
    return true;
}

void frmEditContact::removePicture()
{
    // A picture still being read would come after this and undo it; a save that waited for it waits no more.
    dropPictureRead();
    bHasPicture = false;
    btnPicture->setIcon(QIcon(QPixmap::fromImage(placeholderPicture())));
    setChanged(true);
}

void frmEditContact::showPictureReading()
{
    QImage shown = bHasPicture ? ThumbnailOfCanvas(m_canvas) : placeholderPicture();
    shown = shown.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&shown);
    painter.fillRect(shown.rect(), QColor(255, 255, 255, 190));
    QFont small = btnPicture->font();
    if (small.pointSizeF() > 0)
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    painter.setPen(btnPicture->palette().color(QPalette::ButtonText));
    painter.drawText(shown.rect().adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextWordWrap,
                     tr_(QStringLiteral("Loading picture...")));
    painter.end();
    btnPicture->setIcon(QIcon(QPixmap::fromImage(shown)));
}

void frmEditContact::ShowPictureOnButton()
{
    btnPicture->setIcon(QIcon(QPixmap::fromImage(ThumbnailOfCanvas(m_canvas))));
}

} // namespace contactmanager

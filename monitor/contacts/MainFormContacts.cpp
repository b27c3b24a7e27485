/*
 * Acts as the main window's contacts side. attach() wires the contact-source buttons, the ignore
 * menu entry and the address-book buffer's timer to the form. The class answers the lookup's
 * questions about the form's state and hands lookups, reverse plug-in queries and journal entries
 * to the lookup module. Until attach() runs, the calls that depend on the form fall back to 0,
 * false or doing nothing. The contact and system connections are program globals created on
 * demand. unload(), which the destructor also calls, drops the buffer, forgets the form and closes
 * the system connection.
 */
#include "monitor/contacts/MainFormContacts.h"

#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/WindowPlacement.h"
#include "lookup/JournalEntry.h"
#include "lookup/OutlookBuffer.h"
#include "lookup/ReversePluginQuery.h"
#include "lookup/frmDataConnection.h"
#include "lookup/frmOutlookConnection.h"
#include "monitor/calls/CCall.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/links/PluginLink.h"
#include "monitor/mainform/MainForm.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/OutlookItem.h"
#include "platform/paths/Paths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kContactManagerProgram = QStringLiteral("calindo-contactmanager");

// A notification plug-in that took over a button's feature marks it with the tag 1.
bool takenOver(const QWidget* button)
{
    // A Tag of " 1 " also counts because the text is trimmed; any text that is not a number gives
    // 0 and so means not taken over.
    return button->property("Tag").toString().trimmed().toInt() == 1;
}

int pixelsX(int twips)
{
    // Converts a width in twips to whole pixels: at 15 twips per pixel, 3300 twips give 220 pixels
    // and 3735 give 249.
    return qRound(twips / basFuncs::TwipsPerPixelX());
}

} // namespace

MainFormContacts::MainFormContacts()
    : m_contactManagerPath(paths::programDir() + QLatin1Char('/') + kContactManagerProgram)
{
}

MainFormContacts::~MainFormContacts()
{
    unload();
}

void MainFormContacts::attach(MainForm& form)
{
    // Attaching the same form again would connect every signal twice, so a repeat is ignored; a
    // different form gets a new buffer.
    if (m_form == &form)
        return;
    m_form = &form;
    // The buffer is the connection's context object, so the timer connection ends when the buffer
    // is destroyed.
    m_buffer = std::make_unique<OutlookBuffer>(*this, *form.tmrBufferOutlookContacts);
    QObject::connect(form.tmrBufferOutlookContacts, &QTimer::timeout, m_buffer.get(),
                     [buffer = m_buffer.get()] { buffer->tmrBufferOutlookContacts_Timer(); });
    MainForm* f = &form;
    // The form is the context object, so these connections end with the form.
    QObject::connect(form.btnDataConnection, &QPushButton::clicked, f, [this, f] { btnDataConnection_Click(*f); });
    QObject::connect(form.btnEditContacts, &QPushButton::clicked, f, [this, f] { btnEditContacts_Click(*f); });
    QObject::connect(form.mnuIgnoreOutlook, &QAction::triggered, f, [this, f] { mnuIgnoreOutlook_Click(*f); });
}

void MainFormContacts::cmbDataConnection_Click(MainForm& form)
{
    // Index 0 shows neither button, index 1 shows both, and index 2 or higher shows only the
    // connection button; a plug-in's tag hides either button.
    const int index = form.cmbDataConnection->currentIndex();
    const bool editTaken = takenOver(form.btnEditContacts);
    form.btnDataConnection->setVisible(index > 0 && !takenOver(form.btnDataConnection));
    form.btnEditContacts->setVisible(index == 1 && !editTaken);
    // Without the edit button the list reaches over its place.
    form.cmbDataConnection->setFixedWidth(pixelsX(index == 1 && !editTaken ? 3300 : 3735));
}

QWidget* MainFormContacts::createWindowForExport(const QString& name)
{
    // Made for their texts alone: the export neither needs nor may depend on the contact database or the
    // address book being there, and their table, column and folder names are no texts to translate.
    if (name == QLatin1String("frmDataConnection"))
        return new frmDataConnection(*this, nullptr, {}, frmDataConnection::Purpose::TextExport);
    if (name == QLatin1String("frmOutlookConnection"))
        return new frmOutlookConnection(*this, nullptr, frmOutlookConnection::Purpose::TextExport);
    // The address book's contact window, with the captions of a contact's fields.
    if (name == QLatin1String("frmOutlookItem"))
        return new outlook::ItemWindow(nullptr);
    return nullptr;
}

void MainFormContacts::btnDataConnection_Click(MainForm& form)
{
    // The dialog puts the pointer back once it has loaded.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Index 1 opens the contact database's dialog and index 2 the address book's; any other index
    // has no dialog to restore the cursor, so it is restored here.
    const int index = form.cmbDataConnection->currentIndex();
    if (index == 1) {
        frmDataConnection dialog(*this, &form);
        (void)dialog.SetConnection();
    } else if (index == 2) {
        frmOutlookConnection dialog(*this, &form);
        (void)dialog.SetConnection();
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainFormContacts::btnEditContacts_Click(MainForm& form)
{
    const QString program = m_contactManagerPath;
    // A missing program is reported as an error, and the source is not saved in that case.
    if (!QFileInfo(program).isFile()) {
        basFuncs::RaiseError(getTranslation(QStringLiteral("Unable to find \"CalindoContactManager.exe\" in \"%s\""),
                                            {QFileInfo(program).absolutePath()}));
        return;
    }
    // The index the list shows now is stored before the start.
    basCalindo::SaveRegSetting(QStringLiteral("Options"), QStringLiteral("DataSource"),
                               QString::number(form.cmbDataConnection->currentIndex()));
    // No arguments and no working folder: the contact manager starts on its own and reads the stored source.
    mShellExecute::OpenDocument(program, mShellExecute::SW_SHOWNORMAL, {}, QString(), QStringLiteral("open"), &form);
}

void MainFormContacts::mnuIgnoreOutlook_Click(MainForm& form)
{
    // The menu entry has already turned its mark over.
    basCalindo::SaveRegSetting(QStringLiteral("Options"), QStringLiteral("DisableOutlook"),
                               form.mnuIgnoreOutlook->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    MsgBox::show(getTranslation(QStringLiteral("You have to restart Calindo to change this setting")),
                 msgbox::vbInformation, MsgBox::productName(), &form);
}

bool MainFormContacts::probeOutlook()
{
    // Any COM error while reaching the folders, a missing address book included, answers false.
    try {
        // The contacts folder and its subfolders must be readable for the address book to be offered.
        (void)basCalindo::OutlookContactsFolder().Folders();
        return true;
    } catch (const ComError&) {
        return false;
    }
}

void MainFormContacts::prepareLookup()
{
    m_lookup.prepareIndex();
}

bool MainFormContacts::LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                                    QObject*& contact)
{
    return m_lookup.LookupNumber(number, key, name, picture, extra, contact);
}

void MainFormContacts::LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done)
{
    m_lookup.LookupNumberLater(number, std::move(done));
}

void MainFormContacts::QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done)
{
    // Without a form there are no plug-ins to ask, so done runs at once with false and the values
    // unchanged.
    if (!m_form)
        return done(false, values);
    const PluginLink& plugins = *m_form->links().plugins;
    // Passes the plug-in holders, the index the form has chosen and m_alive to the lookup module,
    // which carries out the query.
    lookup::QueryReversePluginLater(*this, m_alive, plugins.reverseHolders(), plugins.chosenReverseIndex(*m_form),
                                    values, std::move(done));
}

void MainFormContacts::AddJournalEntry(qint32 dbCallId, CCall& call)
{
    QObject* record = &call;
    lookup::AddJournalEntry(*this, dbCallId, record);
}

QObject* MainFormContacts::newOutlookContact()
{
    // Without the address book no contact is created, and a COM error while creating one also
    // gives null; on success release() hands the new item to the caller.
    if (!gOutlookAvailable)
        return nullptr;
    try {
        return basCalindo::OutlookContactsFolder().Items().Add(QStringLiteral("IPM.Contact")).release();
    } catch (const ComError&) {
        return nullptr;
    }
}

void MainFormContacts::findOutlookItemLater(const QString& key,
                                            std::function<void(std::unique_ptr<outlook::OutlookItem>)> done)
{
    // done runs at once with null when the address book is off; otherwise it runs when the
    // lookup's search ends.
    if (!gOutlookAvailable) {
        done(nullptr);
        return;
    }
    m_lookup.findContactLater(key, [done = std::move(done)](std::optional<outlook::Store::Found> found) {
        std::unique_ptr<outlook::OutlookItem> item;
        try {
            // A place that was found becomes an item; no place, or a COM error, passes null to
            // done.
            if (found)
                item = basCalindo::GetOutlook()->GetNamespace(QStringLiteral("MAPI")).itemOf(std::move(*found));
        } catch (const ComError&) {
            item.reset();
        }
        done(std::move(item));
    });
}

void MainFormContacts::unload()
{
    // The buffer goes before the form pointer because it was built on the form's timer.
    m_buffer.reset();
    m_form = nullptr;
    // Errors while closing are swallowed so the exit goes on, and the global is reset either way.
    // A second run, such as from the destructor after an explicit unload, finds nothing left to
    // do.
    if (objSystemConn) {
        try {
            if (objSystemConn->isOpen())
                objSystemConn->close();
        } catch (const db::DbError&) {
        }
        objSystemConn.reset();
    }
}

int MainFormContacts::contactSource()
{
    // 0 while no form is attached.
    return m_form ? m_form->cmbDataConnection->currentIndex() : 0;
}

bool MainFormContacts::reverseLookupOn()
{
    // A partly checked box counts as off.
    return m_form && m_form->cbReverseLookup->checkState() == Qt::Checked;
}

bool MainFormContacts::outlookAvailable()
{
    return gOutlookAvailable;
}

bool MainFormContacts::debugOrLog()
{
    return basFuncs::logFlags().debug || basFuncs::logFlags().log;
}

bool MainFormContacts::listening()
{
    // The state that greys the contact-source controls (the status display's).
    return m_form && m_form->Active();
}

void MainFormContacts::LogStr(const QString& text)
{
    if (m_form)
        m_form->DoLogStr(text);
}

QString MainFormContacts::getTranslation(const QString& text, const QStringList& params)
{
    QVariantList values;
    // The parameters go to MainForm::T as a QVariantList, in their given order.
    for (const QString& p : params)
        values << p;
    return MainForm::T(text, values);
}

std::shared_ptr<db::Connection> MainFormContacts::contactConnection()
{
    // Made here on first use when the load has not made it, then shared with every other user of
    // the global.
    if (!gContactConn)
        gContactConn = db::Connection::create();
    return gContactConn;
}

std::shared_ptr<db::Connection> MainFormContacts::systemConnection()
{
    if (!objSystemConn)
        objSystemConn = db::Connection::create();
    return objSystemConn;
}

void MainFormContacts::refillBuffer()
{
    // A refill asked for before attach() or after unload() is dropped.
    if (m_buffer)
        m_buffer->refillSoon();
}

QObject* MainFormContacts::loadCall(qint32 dbCallId)
{
    // The unique_ptr frees the record on any failure, so a false load or a database error gives
    // null; on success the caller owns the record.
    auto call = std::make_unique<CCall>();
    try {
        if (!call->LoadCall(dbCallId))
            return nullptr;
    } catch (const db::DbError&) {
        return nullptr;
    }
    return call.release();
}

#include "lookup/frmOutlookConnection.h"

#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "lookup/LookupHost.h"
#include "platform/com/ComError.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

namespace {

const QString kSection = QStringLiteral("Outlook");
// The indent of a folder never grows beyond this run of blanks.
constexpr int kMostBlanks = 182;

template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The thread that counts a folder's items for Test: one of the dialog's own, never a pool that other work shares, so
// that a count waits for nothing but the count before it. It goes with the application, which waits for a count
// still under way; a dialog that went has stopped its count at the next card.
QThreadPool& countThread()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("FolderCount"));
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

QString boxValue(const QCheckBox* box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

frmOutlookConnection::frmOutlookConnection(LookupHost& host, QWidget* owner, Purpose purpose)
    : QDialog(owner), m_host(host), m_owner(owner)
{
    setObjectName(QStringLiteral("frmOutlookConnection"));
    setWindowTitle(QStringLiteral("Configure the address book"));
    auto* layout = new QVBoxLayout(this);
    cbCreateNewContact =
        named(new QCheckBox(QStringLiteral("Create new contact for unknown caller"), this), "cbCreateNewContact");
    cbIfNameAvailable = named(new QCheckBox(QStringLiteral("only if a name is available"), this), "cbIfNameAvailable");
    cbOpenNewContact = named(new QCheckBox(QStringLiteral("and open the new contact"), this), "cbOpenNewContact");
    cbOpenFoundContact = named(new QCheckBox(QStringLiteral("Open the contact"), this), "cbOpenFoundContact");
    cbAddJournalItem = named(new QCheckBox(QStringLiteral("Create Journal entry"), this), "cbAddJournalItem");
    cbOpenJournalItem = named(new QCheckBox(QStringLiteral("Open the journal entry"), this), "cbOpenJournalItem");
    cbBufferContacts =
        named(new QCheckBox(QStringLiteral("Buffer the address book's contacts for 24hrs"), this), "cbBufferContacts");
    cbBufferContacts->setToolTip(QStringLiteral(
        "The address book's contacts are buffered for 24hrs for much faster access to contacts on a call"));
    layout->addWidget(cbCreateNewContact);
    for (QCheckBox* dependent : {cbIfNameAvailable, cbOpenNewContact}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(dependent);
        layout->addLayout(row);
    }
    layout->addWidget(cbOpenFoundContact);
    layout->addWidget(cbAddJournalItem);
    auto* journalRow = new QHBoxLayout;
    journalRow->addSpacing(20);
    journalRow->addWidget(cbOpenJournalItem);
    layout->addLayout(journalRow);
    layout->addWidget(cbBufferContacts);
    auto* folderLabel = named(new QLabel(QStringLiteral("Contacts' folder"), this), "lblContactsFolder");
    layout->addWidget(folderLabel);
    cmbContactsFolder = named(new QComboBox(this), "cmbContactsFolder");
    cmbContactsFolder->setToolTip(
        QStringLiteral("Choose the folder of the address book where Calindo should search for contacts"));
    layout->addWidget(cmbContactsFolder);
    auto* buttons = new QHBoxLayout;
    btnTest = named(new QPushButton(QStringLiteral("&Test"), this), "btnTest");
    btnHelp = named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnSave = named(new QPushButton(QStringLiteral("&OK"), this), "btnSave");
    for (QPushButton* b : {btnTest, btnHelp, btnCancel, btnSave}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(cbCreateNewContact, &QCheckBox::toggled, this, [this] { dependentBoxes(); });
    connect(cbAddJournalItem, &QCheckBox::toggled, this, [this] { dependentBoxes(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTest_Click(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { basCalindo::OpenHelp(QStringLiteral("outlook_settings")); });

    load(purpose);
}

frmOutlookConnection::~frmOutlookConnection()
{
    stopCount();
}

bool frmOutlookConnection::SetConnection()
{
    m_accepted = false;
    exec();
    return m_accepted;
}

void frmOutlookConnection::dependentBoxes()
{
    // A disabled box keeps its state, and OK stores it.
    cbIfNameAvailable->setEnabled(cbCreateNewContact->isChecked());
    cbOpenNewContact->setEnabled(cbCreateNewContact->isChecked());
    cbOpenJournalItem->setEnabled(cbAddJournalItem->isChecked());
}

bool frmOutlookConnection::storedBox(const QString& name, int defaultValue)
{
    const QString text = basCalindo::GetRegSetting(kSection, name, QString::number(defaultValue)).toString().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        // A value that is no number would stop the load half-way, and OK would then overwrite the values
        // never read: it reads as its default instead.
        m_host.LogStr(
            m_host.getTranslation(QStringLiteral("Setting %s\\%s is not a number: \"%s\""), {kSection, name, text}));
        return defaultValue == 1;
    }
    return value == 1;
}

void frmOutlookConnection::load(Purpose purpose)
{
    if (purpose == Purpose::TextExport) {
        FormTranslator(ProgramLocGuru()).TranslateForm(this);
        basFuncs::SetFormFont(this);
        return;
    }
    cbCreateNewContact->setChecked(storedBox(QStringLiteral("CreateNewContact"), 0));
    cbIfNameAvailable->setChecked(storedBox(QStringLiteral("CreateIfName"), 1));
    cbOpenNewContact->setChecked(storedBox(QStringLiteral("OpenNewContact"), 0));
    cbAddJournalItem->setChecked(storedBox(QStringLiteral("AddToJournal"), 0));
    cbOpenJournalItem->setChecked(storedBox(QStringLiteral("OpenJournalEntry"), 0));
    cbOpenFoundContact->setChecked(storedBox(QStringLiteral("OpenContact"), 0));
    cbBufferContacts->setChecked(storedBox(QStringLiteral("BufferContacts"), 1));
    dependentBoxes();
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    try {
        const std::shared_ptr<outlook::Application> app = basCalindo::GetOutlook();
        const outlook::NameSpace ns = app->GetNamespace(QStringLiteral("MAPI"));
        m_folderIds.clear();
        QString selected = basCalindo::GetRegSetting(kSection, QStringLiteral("ContactsStoreID"), QString()).toString();
        if (selected.isEmpty())
            selected = ns.GetDefaultFolder(outlook::NameSpace::olFolderContacts).EntryID();
        // The store's root stands for the namespace: its folders are the top entries.
        AddFolder2Combo(outlook::Folder(app->store(), app->store()->root()), 0, selected);
        // The list takes its first entry by itself: a stored folder that is gone leaves no selection.
        if (!m_folderIds.contains(selected))
            cmbContactsFolder->setCurrentIndex(-1);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void frmOutlookConnection::AddFolder2Combo(const outlook::Folder& oFolder, qint16 level, const QString& sSelectedID)
{
    // The folders the address book's readers reach, none deeper: a tree that goes on must not hold the dialog.
    if (level >= outlook::Store::kMaxFolderDepth)
        return;
    QList<outlook::Folder> folders;
    try {
        folders = oFolder.Folders();
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
        return;
    }
    const QString indent = QString(qMin(int(level) * 4, kMostBlanks), QLatin1Char(' '));
    for (const outlook::Folder& folder : folders) {
        try {
            const QString id = folder.EntryID();
            // A folder reached a second time (through a link) is listed once.
            if (m_folderIds.contains(id))
                continue;
            cmbContactsFolder->addItem(indent + folder.Name());
            m_folderIds << id;
            if (id == sSelectedID)
                cmbContactsFolder->setCurrentIndex(cmbContactsFolder->count() - 1);
            AddFolder2Combo(folder, qint16(level + 1), sSelectedID);
        } catch (const std::exception&) {
            basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
            return;
        }
    }
}

void frmOutlookConnection::btnTest_Click()
{
    // One count at a time: the button is off while one runs, and a click that comes all the same starts none.
    if (m_count)
        return;
    QString root;
    QString folder;
    try {
        const int index = cmbContactsFolder->currentIndex();
        if (index < 0 || index >= m_folderIds.size())
            throw ComError(5, QStringLiteral("No folder selected"), QStringLiteral("Calindo"));
        const std::shared_ptr<outlook::Application> app = basCalindo::CreateOutlook();
        const outlook::NameSpace ns = app->GetNamespace(QStringLiteral("MAPI"));
        folder = ns.GetFolderFromID(m_folderIds.at(index)).path();
        root = app->store()->root();
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
        return;
    }
    // The folder may hold a phone's export of many thousand cards: a store of the count's own reads it a card at a
    // time off the window's thread, keeping none, and the dialog answers meanwhile.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_count = stop;
    btnTest->setEnabled(false);
    QThreadPool& thread = countThread();
    QObject* receiver = &thread;
    thread.start([this, stop, root, folder, receiver] {
        // The log is written on the window's thread.
        const outlook::Store::ThreadLogSink notes([receiver](const QString& text) {
            QMetaObject::invokeMethod(
                receiver, [text] { outlook::Store::log(text); }, Qt::QueuedConnection);
        });
        const outlook::Store store(root);
        const std::optional<int> count = store.countItems(folder, [&stop] { return stop->load(); });
        if (!count)
            return;
        QMetaObject::invokeMethod(
            receiver,
            [this, stop, count = *count] {
                // Set when the dialog closed or went meanwhile: the count is no longer asked for.
                if (!stop->load())
                    counted(count);
            },
            Qt::QueuedConnection);
    });
}

void frmOutlookConnection::counted(int count)
{
    m_count.reset();
    btnTest->setEnabled(true);
    // One text per number form: a translation may word them differently.
    const QString found = count == 1 ? QStringLiteral("Found %s item in the selected folder")
                                     : QStringLiteral("Found %s items in the selected folder");
    MsgBox::show(m_host.getTranslation(found, {QString::number(count)}), msgbox::vbInformation, MsgBox::productName(),
                 this);
}

void frmOutlookConnection::stopCount()
{
    if (m_count)
        m_count->store(true);
    m_count.reset();
    btnTest->setEnabled(true);
}

void frmOutlookConnection::done(int result)
{
    stopCount();
    QDialog::done(result);
}

void frmOutlookConnection::btnSave_Click()
{
    using basCalindo::SaveRegSetting;
    SaveRegSetting(kSection, QStringLiteral("CreateNewContact"), boxValue(cbCreateNewContact));
    SaveRegSetting(kSection, QStringLiteral("CreateIfName"), boxValue(cbIfNameAvailable));
    SaveRegSetting(kSection, QStringLiteral("OpenNewContact"), boxValue(cbOpenNewContact));
    SaveRegSetting(kSection, QStringLiteral("AddToJournal"), boxValue(cbAddJournalItem));
    SaveRegSetting(kSection, QStringLiteral("OpenJournalEntry"), boxValue(cbOpenJournalItem));
    SaveRegSetting(kSection, QStringLiteral("OpenContact"), boxValue(cbOpenFoundContact));
    // Without a selected folder (the address book unreachable, or the stored folder gone) the stored
    // choice stays: storing an empty id would silently switch to the default folder.
    const int index = cmbContactsFolder->currentIndex();
    if (index >= 0 && index < m_folderIds.size())
        SaveRegSetting(kSection, QStringLiteral("ContactsStoreID"), m_folderIds.at(index));

    const bool wasBuffering = basCalindo::BufferingContacts();
    SaveRegSetting(kSection, QStringLiteral("BufferContacts"), boxValue(cbBufferContacts));
    if (wasBuffering && cbBufferContacts->isChecked() && m_owner) {
        // The buffer is rebuilt at once from the folder now chosen.
        if (auto* timer = m_owner->findChild<QTimer*>(QStringLiteral("tmrBufferOutlookContacts"))) {
            timer->stop();
            timer->setInterval(100);
            timer->start();
        }
    }
    m_accepted = true;
    accept();
}

void frmOutlookConnection::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        basCalindo::OpenHelp(QStringLiteral("outlook_settings"));
    QDialog::keyReleaseEvent(event);
}

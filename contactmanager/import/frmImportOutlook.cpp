/*
 * Provides the address-book import dialog. loadSource reaches the address-book application, fills
 * the rule list, and lists the folder tree into cmbContactsFolder, keeping each folder's entry id
 * in m_folderIds in the same order. makeSource turns the chosen row back into a folder id for an
 * OutlookFolderSource. The application's version, read at load, decides whether that source
 * imports photos.
 */
#include "contactmanager/import/frmImportOutlook.h"

#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "contactmanager/import/OutlookFolderSource.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Store.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>

namespace contactimport {

namespace {

// The major version from the first two characters of the version text: "11.0.5510" gives 11, "9.0" 9.
int majorVersion(const QString& version)
{
    // Only two characters are looked at, and their leading digits taken: "9.0" gives "9." and then
    // 9. A text that starts with a non-digit gives an empty string, which toInt turns into 0.
    const QString head = version.left(2);
    int digits = 0;
    while (digits < head.size() && head[digits].isDigit())
        ++digits;
    return head.left(digits).toInt();
}

// A source for a run without a selected folder: it fails before the table is touched.
class NoFolderSource : public ImportSource
{
public:
    void check() override
    {
        // With total 0 and next false, this source would read nothing even after check; the throw
        // makes the run fail instead.
        throw ComError(-2147467259, QStringLiteral("No contacts' folder is selected."), QStringLiteral("Import"));
    }
    qint64 total() override { return 0; }
    bool next() override { return false; }
    QString displayText() override { return QString(); }
    ImportEntry read() override { return {}; }
};

} // namespace

frmImportOutlook::frmImportOutlook(QWidget* owner, Host host, std::function<QString()> newKey)
    : frmImport(owner, std::move(host), true), m_newKey(std::move(newKey))
{
    setObjectName(QStringLiteral("frmImportOutlook"));
    setWindowTitle(QStringLiteral("Import contacts from the address book"));
    cmbContactsFolder = new QComboBox(this);
    cmbContactsFolder->setObjectName(QStringLiteral("cmbContactsFolder"));
    cmbContactsFolder->setToolTip(
        QStringLiteral("Choose the folder of the address book where Calindo should search for contacts"));
    Label4 = new QLabel(QStringLiteral("Contacts' folder"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setBuddy(cmbContactsFolder);
    insertRow(Label4, cmbContactsFolder);
    // The photo's holder and canvas of the editor: kept as hidden controls, the drawing itself is done
    // without a window.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(208, 256);
    Image1->hide();
    pbTemp1 = new QLabel(this);
    pbTemp1->setObjectName(QStringLiteral("pbTemp1"));
    pbTemp1->setFixedSize(208, 256);
    pbTemp1->hide();
    // Hidden until Start: beforeRun shows it and afterRun hides it again.
    pbProgress->hide();
}

frmImportOutlook::~frmImportOutlook() = default;

bool frmImportOutlook::loadSource()
{
    try {
        m_application = outlook::Application::create();
    } catch (const ComError&) {
        // A creation that throws is treated like a missing application, so both reach the one
        // error below.
        m_application.reset();
    }
    if (!m_application) {
        // Where it was looked for, so that the folder can be made or the setting mended.
        basFuncs::RaiseError(tr_(QStringLiteral("Unable to find the address book in \"%s\""),
                                 {QDir::toNativeSeparators(QDir::cleanPath(outlook::Store::configuredRoot()))}),
                             std::nullopt, true);
        return false;
    }
    // Version 11 and above imports photos: this flag becomes the source's withPhotos and is also
    // what withPhotos() returns.
    m_version11 = majorVersion(m_application->Version()) >= 11;
    // Index order matters: the combo's index is saved as the options' rule, and btnGo_Click clamps
    // it to 0..2 into a MatchRule.
    loadCommon({QStringLiteral("primary key = lastname + firstname in the address book"),
                QStringLiteral("primary key = lastname in the address book"),
                QStringLiteral("primary key = primary phone number in the address book")});
    outlook::NameSpace mapi = m_application->GetNamespace(QStringLiteral("MAPI"));
    m_folderIds.clear();
    cmbContactsFolder->clear();
    QString selected =
        basCalindo::GetRegSetting(QStringLiteral("Outlook"), QStringLiteral("ContactsStoreID"), QString()).toString();
    // A stored folder id wins; without one, the default contacts folder is the one selected.
    if (selected.isEmpty())
        selected = mapi.GetDefaultFolder(outlook::NameSpace::olFolderContacts).EntryID();
    // Cleared first, so that only a folder whose id matches selects a row. If no folder matches,
    // nothing is selected and makeSource returns the failing source.
    cmbContactsFolder->setCurrentIndex(-1);
    AddFolder2Combo(nullptr, 0, selected);
    return true;
}

void frmImportOutlook::AddFolder2Combo(const outlook::Folder* parent, int level, const QString& selectedId)
{
    // The folders the address book's readers reach, none deeper: a tree that goes on must not hold the dialog.
    if (level >= outlook::Store::kMaxFolderDepth)
        return;
    // A folder list that cannot be read is reported and its branch skipped; rows added before the
    // error stay.
    try {
        const QList<outlook::Folder> folders =
            parent ? parent->Folders() : m_application->GetNamespace(QStringLiteral("MAPI")).Folders();
        for (const outlook::Folder& folder : folders) {
            // Four blanks of indent per level, capped at 182: level 2 gets 8 blanks.
            cmbContactsFolder->addItem(QString(std::min(level * 4, 182), QLatin1Char(' ')) + folder.Name());
            // Grows in step with the combo rows, so a row index is also an index into this list.
            m_folderIds << folder.EntryID();
            if (folder.EntryID() == selectedId)
                cmbContactsFolder->setCurrentIndex(cmbContactsFolder->count() - 1);
            // Depth first: a folder's subfolders follow it directly, so the list shows the tree in
            // order.
            AddFolder2Combo(&folder, level + 1, selectedId);
        }
    } catch (const ComError& e) {
        basFuncs::RaiseError(QString(), ErrInfo{e.description(), int(e.number()), e.source(), 0}, true);
    }
}

std::unique_ptr<ImportSource> frmImportOutlook::makeSource()
{
    const int index = cmbContactsFolder->currentIndex();
    // No row selected, or a row without an id: the run gets a source that fails in check.
    if (index < 0 || index >= m_folderIds.size())
        return std::make_unique<NoFolderSource>();
    // The application is shared with the source, which keeps it alive for the run.
    return std::make_unique<OutlookFolderSource>(m_application, m_folderIds[index], m_version11, m_newKey);
}

QString frmImportOutlook::readText(qint32 count) const
{
    // A count of 1 takes the singular; the count itself is put in place of %s.
    return count == 1 ? QStringLiteral("%s card read") : QStringLiteral("%s cards read");
}

QString frmImportOutlook::sourceName() const
{
    return QStringLiteral("the address book");
}

void frmImportOutlook::beforeRun()
{
    pbProgress->show();
    // Nothing in this dialog hides lblAct again; it stays shown after the run.
    lblAct->show();
}

void frmImportOutlook::afterRun()
{
    pbProgress->hide();
}

} // namespace contactimport

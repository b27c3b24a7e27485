/*
 * Reads Outlook contacts for an import from the item files of one folder and its direct
 * subfolders, one card at a time. check() collects the file list and rewinds; next() then walks
 * it, opening each file with a component reader and stepping through its cards, and read() turns
 * the current contact card into an ImportEntry. A file that cannot be opened, a reader fault or a
 * card that is cut short becomes an entry that fails in read(), so the run goes on with the next
 * file. m_extraCards corrects total() as files turn out to hold more cards, or none.
 */
#include "contactmanager/import/OutlookFolderSource.h"

#include "common/LogFile.h"
#include "contactmanager/import/CardEntry.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Store.h"

#include <QFile>
#include <QFileInfo>

namespace contactimport {

OutlookFolderSource::OutlookFolderSource(std::shared_ptr<outlook::Application> application, QString folderId,
                                         bool withPhotos, std::function<QString()> newKey)
    : m_application(std::move(application)), m_folderId(std::move(folderId)), m_withPhotos(withPhotos),
      m_newKey(std::move(newKey))
{
}

OutlookFolderSource::~OutlookFolderSource() = default;

void OutlookFolderSource::check()
{
    // Only the folder and its immediate subfolders are listed; deeper folders are not walked.
    const outlook::Folder folder = m_application->GetNamespace(QStringLiteral("MAPI")).GetFolderFromID(m_folderId);
    const std::shared_ptr<outlook::Store> store = m_application->store();
    m_files = store->itemFiles(folder.path());
    for (const outlook::Folder& sub : folder.Folders())
        m_files += store->itemFiles(sub.path());
    // Rewinds every cursor, so check() can start a run again on the same source.
    m_position = -1;
    m_reader.reset();
    m_file.reset();
    m_place = 0;
    m_extraCards = 0;
}

qint64 OutlookFolderSource::total()
{
    // Files are counted before the run; a file's further cards are known once it is read.
    return m_files.size() + m_extraCards;
}

bool OutlookFolderSource::openNext()
{
    // m_position starts at -1, so the first call opens file 0.
    if (++m_position >= m_files.size())
        return false;
    const QString& file = m_files[m_position];
    auto f = std::make_unique<QFile>(file);
    m_openError.clear();
    if (!QFileInfo(file).isFile())
        m_openError = QStringLiteral("the file does not exist");
    else if (!f->open(QIODevice::ReadOnly))
        m_openError = f->errorString();
    if (m_openError.isEmpty()) {
        m_file = std::move(f);
        m_reader = std::make_unique<outlook::ComponentReader>(*m_file, true);
        m_place = 0;
    }
    // True even when the file could not be opened: m_openError then says why, and m_reader stays
    // empty, so the next call to next() moves to the following file.
    return true;
}

bool OutlookFolderSource::next()
{
    m_current.reset();
    m_readError.clear();
    for (;;) {
        if (!m_reader) {
            if (!openNext())
                return false;
            // An unopened file is one entry whose read() throws with the open error.
            if (!m_openError.isEmpty()) {
                m_readError = m_openError;
                return true;
            }
        }
        outlook::ReadComponent card;
        // A false from the reader means either the end of the file or a fault, told apart by its
        // error text.
        if (!m_reader->next(card)) {
            const QString error = m_reader->error();
            const bool anyRead = m_place > 0;
            m_reader.reset();
            m_file.reset();
            if (!error.isEmpty()) {
                // The cards before the fault were read; the rest of the file is one entry that fails.
                if (anyRead)
                    ++m_extraCards;
                m_readError = error;
                return true;
            }
            if (!anyRead) {
                // An empty file holds no card: nothing is read from it, and nothing fails.
                basFuncs::LogToFile(QStringLiteral("%1 is empty; it holds no card").arg(m_files[m_position]));
                // Takes back the step the file was counted with in total(), as it yields none.
                --m_extraCards;
            }
            continue;
        }
        // Each card after a file's first adds a progress step: a file of three cards counts 1 in
        // the file list and 2 here, 3 in all.
        const int place = m_place++;
        if (place > 0)
            ++m_extraCards;
        if (card.component.name != QLatin1String("VCARD"))
            continue;
        const QString& file = m_files[m_position];
        auto item = std::make_unique<outlook::ContactItem>(m_application->store(), QFileInfo(file).absolutePath(), file,
                                                           card.component, place);
        // Cards of any other message class are read past, not imported.
        if (item->MessageClass().left(11) != QLatin1String("IPM.Contact"))
            continue;
        // A card that does not end, or one too large to keep, is an entry that fails, named as far as it was read.
        const QString name = outlook::cardName(item->FullName(), item->FirstName(), item->LastName());
        if (!card.ended)
            m_readError = outlook::unendedCardText(file, card.line, name);
        else if (card.tooLarge)
            m_readError = outlook::tooLargeCardText(file, card.line, name);
        // An unended or too-large card is still made current, so displayText() can name it, while
        // read() throws m_readError.
        m_current = std::move(item);
        return true;
    }
}

QString OutlookFolderSource::displayText()
{
    // With no current card (a file that failed to open or read) the file's name stands for the
    // entry.
    if (!m_current)
        return QFileInfo(m_files[m_position]).fileName();
    return outlook::cardName(m_current->FullName(), m_current->FirstName(), m_current->LastName()) + QLatin1Char(' ') +
           m_current->CompanyName();
}

ImportEntry OutlookFolderSource::read()
{
    // Every failure recorded by next() is thrown here, so it fails only this entry.
    if (!m_current || !m_readError.isEmpty())
        throw ComError(-2147467259, m_readError.isEmpty() ? QStringLiteral("The file cannot be read.") : m_readError,
                       QStringLiteral("Calindo.Outlook"));
    const outlook::ContactItem& c = *m_current;
    ImportEntry e;
    e.firstName = c.FirstName();
    e.lastName = c.LastName();
    e.values[ColFirstName] = e.firstName;
    e.values[ColLastName] = e.lastName;
    e.values[ColExtraField] = c.CompanyName();
    cardentry::takeNumbers(e, c, outlook::cardName(c.FullName(), c.FirstName(), c.LastName()));
    // Each entry gets a fresh key from the caller, used only if it becomes a new row.
    e.key = m_newKey();
    if (m_withPhotos)
        cardentry::takePhoto(e, c, displayText());
    return e;
}

} // namespace contactimport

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

namespace {

// Every card of a file, a card that does not end among them (reading goes on after it); empty when the file
// cannot be read, with the reason in `error`, or when it holds nothing, with no reason.
QList<outlook::ReadComponent> readCards(const QString& file, QString* error)
{
    QFile f(file);
    const QFileInfo info(file);
    if (!info.isFile())
        *error = QStringLiteral("the file does not exist");
    else if (info.size() > outlook::Store::kMaxFileSize)
        *error = QStringLiteral("larger than %1 bytes").arg(outlook::Store::kMaxFileSize);
    else if (!f.open(QIODevice::ReadOnly))
        *error = f.errorString();
    else
        return outlook::parseEachComponent(f.read(outlook::Store::kMaxFileSize + 1), error);
    return {};
}

} // namespace

OutlookFolderSource::OutlookFolderSource(std::shared_ptr<outlook::Application> application, QString folderId,
                                         bool withPhotos, std::function<QString()> newKey)
    : m_application(std::move(application)), m_folderId(std::move(folderId)), m_withPhotos(withPhotos),
      m_newKey(std::move(newKey))
{
}

OutlookFolderSource::~OutlookFolderSource() = default;

void OutlookFolderSource::check()
{
    const outlook::Folder folder = m_application->GetNamespace(QStringLiteral("MAPI")).GetFolderFromID(m_folderId);
    const std::shared_ptr<outlook::Store> store = m_application->store();
    m_files = store->itemFiles(folder.path());
    for (const outlook::Folder& sub : folder.Folders())
        m_files += store->itemFiles(sub.path());
    m_position = -1;
    m_cards.clear();
    m_nextCard = 0;
    m_extraCards = 0;
}

qint64 OutlookFolderSource::total()
{
    // Files are counted before the run; a file's further cards are known once it is read.
    return m_files.size() + m_extraCards;
}

bool OutlookFolderSource::next()
{
    m_current.reset();
    m_readError.clear();
    for (;;) {
        while (m_nextCard < m_cards.size()) {
            const int place = m_nextCard++;
            const outlook::ReadComponent& card = m_cards[place];
            if (card.component.name != QLatin1String("VCARD"))
                continue;
            const QString& file = m_files[m_position];
            auto item = std::make_unique<outlook::ContactItem>(m_application->store(), QFileInfo(file).absolutePath(),
                                                               file, card.component, place);
            if (item->MessageClass().left(11) != QLatin1String("IPM.Contact"))
                continue;
            // A card that does not end is an entry that fails, named as far as it was read.
            if (!card.ended)
                m_readError = outlook::unendedCardText(
                    file, card.line, outlook::cardName(item->FullName(), item->FirstName(), item->LastName()));
            m_current = std::move(item);
            return true;
        }
        m_cards.clear();
        m_nextCard = 0;
        if (++m_position >= m_files.size())
            return false;
        QString error;
        m_cards = readCards(m_files[m_position], &error);
        if (m_cards.isEmpty()) {
            if (error.isEmpty()) {
                // An empty file holds no card: nothing is read from it, and nothing fails.
                basFuncs::LogToFile(QStringLiteral("%1 is empty; it holds no card").arg(m_files[m_position]));
                --m_extraCards;
                continue;
            }
            m_readError = error;
            return true;
        }
        m_extraCards += m_cards.size() - 1;
    }
}

QString OutlookFolderSource::displayText()
{
    if (!m_current)
        return QFileInfo(m_files[m_position]).fileName();
    return outlook::cardName(m_current->FullName(), m_current->FirstName(), m_current->LastName()) + QLatin1Char(' ') +
           m_current->CompanyName();
}

ImportEntry OutlookFolderSource::read()
{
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
    e.key = m_newKey();
    if (m_withPhotos)
        cardentry::takePhoto(e, c, displayText());
    return e;
}

} // namespace contactimport

/*
 * Turns the Skype client's friend list into import entries. check attaches and fetches the list,
 * next walks it by position, and displayText and read work on the friend that next made current,
 * so they need a next that returned true.
 */
#include "contactmanager/import/SkypeFriendsSource.h"

#include "platform/com/ComError.h"
#include "platform/skype/Skype.h"

namespace contactimport {

SkypeFriendsSource::SkypeFriendsSource(skype::Skype& client) : m_client(client) {}

SkypeFriendsSource::~SkypeFriendsSource() = default;

void SkypeFriendsSource::check()
{
    m_client.Attach(5, true);
    if (m_client.AttachmentStatus() != skype::kStatusOnline)
        throw ComError(-2147467259, m_client.lastError(), QStringLiteral("Skype"));
    // The list is fetched only after the attach is known to be online. Without a successful check
    // there is no list, so total gives 0 and next returns false.
    m_friends.reset(m_client.Friends());
    m_position = 0;
}

qint64 SkypeFriendsSource::total()
{
    return m_friends ? m_friends->Count() : 0;
}

bool SkypeFriendsSource::next()
{
    m_current.reset();
    if (!m_friends || m_position >= m_friends->Count())
        return false;
    // Pre-increment: from position 0 the items fetched are 1 through Count. With a count of 3, the
    // calls fetch items 1, 2 and 3, and the fourth call stops.
    m_current.reset(m_friends->Item(++m_position));
    return true;
}

QString SkypeFriendsSource::displayText()
{
    return m_current->Handle();
}

ImportEntry SkypeFriendsSource::read()
{
    const QString handle = m_current->Handle();
    if (handle.isEmpty())
        throw ComError(-2147467259, QStringLiteral("The friend has no Skype name."), QStringLiteral("Skype"));
    const QString fullName = m_current->FullName();
    ImportEntry e;
    e.key = handle;
    // A friend without a full name is filed under the Skype name. Since an empty handle was
    // refused above, the last name is never empty.
    e.lastName = fullName.isEmpty() ? handle : fullName;
    e.values[ColFirstName] = QString();
    e.values[ColLastName] = e.lastName;
    e.values[ColExtraField] = m_current->Country();
    e.values[ColNumber1] = m_current->PhoneHome();
    e.values[ColNumber2] = m_current->PhoneOffice();
    e.values[ColNumber3] = m_current->PhoneMobile();
    e.values[ColNumber4] = handle;
    return e;
}

} // namespace contactimport

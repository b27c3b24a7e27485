#pragma once

#include "contactmanager/import/ImportSource.h"

#include <memory>

namespace skype {
class Skype;
class UserCollection;
class User;
} // namespace skype

namespace contactimport {

// The friends of the Skype client, one entry each, keyed and matched by the Skype name.
class SkypeFriendsSource : public ImportSource
{
public:
    explicit SkypeFriendsSource(skype::Skype& client);
    ~SkypeFriendsSource() override;

    // Attaches again, so a friend list that went away since the dialog opened ends the run untouched.
    void check() override;
    qint64 total() override;
    bool next() override;
    QString displayText() override;
    ImportEntry read() override;

private:
    skype::Skype& m_client;
    std::unique_ptr<skype::UserCollection> m_friends;
    std::unique_ptr<skype::User> m_current;
    int m_position = 0;
};

} // namespace contactimport

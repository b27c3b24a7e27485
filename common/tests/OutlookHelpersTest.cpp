#include "common/OutlookHelpers.h"

#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class OutlookHelpersTest : public TempHomeTest
{
protected:
    MsgBoxSeam seam;
};

TEST_F(OutlookHelpersTest, TheAddressBookIsReachableOnlyWithItsRootAndIsKept)
{
    EXPECT_THROW(basCalindo::CreateOutlook(), ComError);
    QDir().mkpath(home.path() + "/pim");
    const auto first = basCalindo::GetOutlook();
    EXPECT_EQ(basCalindo::GetOutlook(), first);
    EXPECT_EQ(first->Version(), QStringLiteral("16.0"));
    QDir(home.path()).rename("pim", "gone");
    EXPECT_THROW(basCalindo::GetOutlook(), ComError);
}

TEST_F(OutlookHelpersTest, TheContactsFolderIsTheChosenOneOrTheDefault)
{
    QDir().mkpath(home.path() + "/pim/contacts/work");
    seam.answer(1);
    auto folder = basCalindo::GetOutlookContactsFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->EntryID(), QStringLiteral("contacts"));

    basCalindo::SaveRegSetting("Outlook", "ContactsStoreID", "contacts/work");
    folder = basCalindo::GetOutlookContactsFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Name(), QStringLiteral("work"));
    EXPECT_TRUE(seam.shown().isEmpty());

    for (const char* id : {"contacts/removed", "../../etc"}) {
        basCalindo::SaveRegSetting("Outlook", "ContactsStoreID", id);
        EXPECT_FALSE(basCalindo::GetOutlookContactsFolder()) << id;
    }
    EXPECT_EQ(seam.shown().size(), 2);
}

} // namespace

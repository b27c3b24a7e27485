/*
 * Tests the helpers that reach the address book rooted at a "pim" folder under a temporary home:
 * creating and keeping its object, the contact window's captions, choosing the contacts folder,
 * and logging files it skips. Each test first makes the folders it needs, since without the pim
 * root the helpers throw ComError. The message box seam records what the helpers show and supplies
 * their answers. The log test switches logging on and restores the flags and log sink afterwards.
 */
#include "common/OutlookHelpers.h"

#include "LanguageTestFiles.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/Store.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

class OutlookHelpersTest : public TempHomeTest
{
protected:
    // Gives shown message boxes the answer set with answer() and records them, so shown() can
    // count what the user would have been told.
    MsgBoxSeam seam;
};

TEST_F(OutlookHelpersTest, TheAddressBookIsReachableOnlyWithItsRootAndIsKept)
{
    // With no pim folder yet, creating the address book fails with a ComError.
    EXPECT_THROW(basCalindo::CreateOutlook(), ComError);
    QDir().mkpath(home.path() + "/pim");
    const auto first = basCalindo::GetOutlook();
    EXPECT_EQ(basCalindo::GetOutlook(), first);
    EXPECT_EQ(first->Version(), QStringLiteral("16.0"));
    // Renaming the root away makes GetOutlook throw again instead of handing back the object it
    // kept.
    QDir(home.path()).rename("pim", "gone");
    EXPECT_THROW(basCalindo::GetOutlook(), ComError);
}

// The address book's contact window, once the program reaches the address book, names its fields in the program's
// language.
TEST_F(OutlookHelpersTest, TheAddressBooksWindowSpeaksTheProgramsLanguage)
{
    const QString db = home.dataDir() + "langdata.mdb";
    langtest::makeLanguageTable(db, {{"Company phone", "Telefon Firma"}, {"Mobile", "Handy"}});
    LocGuru& loc = ProgramLocGuru();
    loc.setSLanguageTableName("resstrings");
    loc.setSForeignColumnName("German");
    ASSERT_TRUE(loc.OpenLanguageDatabase(db, true, LocGuru::AccessDb)) << loc.sErrDescription().toStdString();
    QDir().mkpath(home.path() + "/pim");
    basCalindo::GetOutlook();
    outlook::ItemWindow window(nullptr);
    // Looks up the label named "lbl" plus the property; a missing label yields an empty string, so
    // the comparison fails rather than dereferencing null.
    const auto caption = [&window](const char* property) {
        const auto* label = window.findChild<QLabel*>(QStringLiteral("lbl") + QLatin1String(property));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(caption("CompanyMainTelephoneNumber"), "Telefon Firma");
    EXPECT_EQ(caption("MobileTelephoneNumber"), "Handy");
    loc.CloseLanguageDatabase();
}

TEST_F(OutlookHelpersTest, TheContactsFolderIsTheChosenOneOrTheDefault)
{
    QDir().mkpath(home.path() + "/pim/contacts/work");
    // With no ContactsStoreID saved, the default folder, whose EntryID is "contacts", is returned.
    seam.answer(1);
    auto folder = basCalindo::GetOutlookContactsFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->EntryID(), QStringLiteral("contacts"));

    basCalindo::SaveRegSetting("Outlook", "ContactsStoreID", "contacts/work");
    folder = basCalindo::GetOutlookContactsFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Name(), QStringLiteral("work"));
    EXPECT_TRUE(seam.shown().isEmpty());

    // A folder that is gone and an id climbing out of the pim root both give no folder, each
    // showing one message, two in all.
    for (const char* id : {"contacts/removed", "../../etc"}) {
        basCalindo::SaveRegSetting("Outlook", "ContactsStoreID", id);
        EXPECT_FALSE(basCalindo::GetOutlookContactsFolder()) << id;
    }
    EXPECT_EQ(seam.shown().size(), 2);
}

} // namespace

// A file the address book passes over is told in the program's log.
TEST_F(OutlookHelpersTest, WhatTheAddressBookPassesOverReachesTheProgramsLog)
{
    const basFuncs::LogFlags saved = basFuncs::logFlags();
    basFuncs::logFlags().log = true;
    basCalindo::LogAddressBookNotes();
    // Unhooks the Store's log sink and brings back the saved flags even when an assertion leaves
    // the test early.
    const auto restore = qScopeGuard([&] {
        outlook::Store::setLogSink({});
        basFuncs::logFlags() = saved;
    });
    const QString root = home.path() + "/pim";
    QDir().mkpath(root);
    QFile broken(root + "/broken.vcf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no card at all\r\n");
    broken.close();
    outlook::Store store(root);
    // A file that is no card loads as no contacts and leaves a "skipped" line with its path in the
    // log file.
    EXPECT_TRUE(store.load(broken.fileName()).isEmpty());
    QFile log(basFuncs::LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Address book: skipped " + broken.fileName().toUtf8()));
}

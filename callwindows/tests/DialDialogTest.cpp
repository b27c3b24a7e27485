#include "callwindows/frmStartCall.h"
#include "common/Settings.h"
#include "common/WindowFrame.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

class DialDialogTest : public TempHomeTest
{
protected:
    FakeCallWindowsHost host;
};

TEST(DialDialog, CleaningKeepsDigitsHashStarAndOnlyALeadingPlus)
{
    const std::vector<std::pair<QString, QString>> table = {
        {"+49 (30) 12-3", "+4930123"},
        {"030123#", "030123#"},
        {"*#", "*#"},
        {"12a3", "123"},
        {"12+3", "123"},
        {"+", "+"},
        {"abc", ""},
        {"", ""},
        {"0049+30", "004930"},
        {"+4+9", "+49"},
        {"١٢٣", ""}, // other scripts' digits are no digits
    };
    for (const auto& [input, cleaned] : table)
        EXPECT_EQ(frmStartCall::pureTelNumber2(input), cleaned) << input.toStdString();
}

TEST_F(DialDialogTest, NumberHandedInShowsCleaned)
{
    basCalindo::SaveRegSetting("StartCallWin", "LastCalled", "030999");
    const std::vector<std::pair<QString, QString>> table = {
        {"+49 (30) 12-3", "+4930123"},
        {"030123#", "030123"}, // the "#" goes when the number holds digits
        {"*#", "*#"},
        {"letters", "030999"}, // nothing usable: the number last dialled
        {"", "030999"},
    };
    for (const auto& [input, shown] : table) {
        frmStartCall dialog(&host);
        dialog.fillNumber(input);
        EXPECT_EQ(dialog.txtNumber->text(), shown) << input.toStdString();
    }
}

TEST_F(DialDialogTest, LettersOnlyWithNothingStoredStaysEmpty)
{
    frmStartCall dialog(&host);
    dialog.fillNumber(QStringLiteral("abc"));
    EXPECT_TRUE(dialog.txtNumber->text().isEmpty());
}

TEST_F(DialDialogTest, TypingIsCleanedAsYouGo)
{
    frmStartCall dialog(&host);
    QTest::keyClicks(dialog.txtNumber, QStringLiteral("12a3"));
    EXPECT_EQ(dialog.txtNumber->text(), "123");
    QTest::keyClicks(dialog.txtNumber, QStringLiteral("+"));
    EXPECT_EQ(dialog.txtNumber->text(), "123");
    dialog.txtNumber->clear();
    QTest::keyClicks(dialog.txtNumber, QStringLiteral("+49"));
    EXPECT_EQ(dialog.txtNumber->text(), "+49");
}

TEST_F(DialDialogTest, DialStoresTheNumberAndHandsItToTheMainWindow)
{
    {
        frmStartCall dialog(&host);
        dialog.fillNumber(QStringLiteral("030123"));
        dialog.btnStart->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(host.startedCalls, QStringList{"030123"});
    EXPECT_EQ(basCalindo::GetRegSetting("StartCallWin", "LastCalled", QString()).toString(), "030123");

    // The next dialog opened without a number offers it again.
    frmStartCall again(&host);
    again.fillNumber(QString());
    EXPECT_EQ(again.txtNumber->text(), "030123");
}

// The dialog as the main window opens it after a call: the number last dialled is offered, and a new number
// typed into the open dialog is the one dialled, not appended to it.
TEST_F(DialDialogTest, TypingIntoTheOfferedLastNumberDialsExactlyTheTypedNumber)
{
    basCalindo::SaveRegSetting("StartCallWin", "LastCalled", "04011122330");
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmStartCall*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dial dialog open";
            return;
        }
        offered = dialog->txtNumber->text();
        dialog->txtNumber->setFocus();
        QTest::keyClicks(dialog->txtNumber, QStringLiteral("0404445555"));
        dialog->btnStart->click();
    });
    frmStartCall::StartCall(QString(), &host);

    EXPECT_EQ(offered, "04011122330");
    EXPECT_EQ(host.startedCalls, QStringList{"0404445555"});
    EXPECT_EQ(basCalindo::GetRegSetting("StartCallWin", "LastCalled", QString()).toString(), "0404445555");
}

// A box without a digit is no number: Dial is refused in the dialog, which stays open and says so; nothing is
// dialled and the number last dialled stays stored. Typing brings the note back.
TEST_F(DialDialogTest, DialWithoutDigitsIsRefusedInTheDialog)
{
    for (const char* typed : {"", "*#", "+", "#", "*"}) {
        SCOPED_TRACE(typed);
        basCalindo::SaveRegSetting("StartCallWin", "LastCalled", "030999");
        frmStartCall dialog(&host);
        const QString note = dialog.lblNote->text();
        dialog.show();
        dialog.txtNumber->setText(QString::fromLatin1(typed));
        dialog.btnStart->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.lblNote->text(), "There is no number to call: type the number's digits, then Dial.");
        EXPECT_TRUE(host.startedCalls.isEmpty());
        EXPECT_EQ(basCalindo::GetRegSetting("StartCallWin", "LastCalled", QString()).toString(), "030999");

        QTest::keyClicks(dialog.txtNumber, QStringLiteral("5"));
        EXPECT_EQ(dialog.lblNote->text(), note);
        dialog.btnStart->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(host.startedCalls, QStringList{dialog.txtNumber->text()});
        host.startedCalls.clear();
    }
}

TEST_F(DialDialogTest, CancelLeavesTheStoredNumberAlone)
{
    basCalindo::SaveRegSetting("StartCallWin", "LastCalled", "030999");
    frmStartCall dialog(&host);
    dialog.fillNumber(QStringLiteral("0301"));
    dialog.btnCancel->click();
    EXPECT_TRUE(host.startedCalls.isEmpty());
    EXPECT_EQ(basCalindo::GetRegSetting("StartCallWin", "LastCalled", QString()).toString(), "030999");
}

TEST_F(DialDialogTest, ReopensWhereItWasClosedAtItsDesignedSize)
{
    QSize designed;
    {
        frmStartCall dialog(&host);
        designed = dialog.size();
        dialog.show();
        dialog.move(70, 80);
        dialog.resize(designed.width() + 100, designed.height() + 50);
        dialog.btnCancel->click();
    }
    // Where its frame lands once shown counts: before that, Qt reports no frame, and whether the restore has
    // already allowed for one depends on the frames this process has seen on dialogs of its kind.
    frmStartCall again(&host);
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowframe::placementPending(&again); }, 5000));
    EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(70, 80));
    EXPECT_EQ(again.size(), designed);
}

} // namespace

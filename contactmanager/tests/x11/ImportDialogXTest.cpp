// The import dialog under a real X server with openbox: a framed modal window over its owner that runs,
// reports and goes away, also when it starts itself.

#include "contactmanager/import/frmImportWAB.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/wab/Wab.h"
#include "testsupport/XFrame.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

using namespace contactimport;

namespace {

// Each test starts from a book file at wab::bookPath() holding two cards, the first with a
// preferred phone number and the second with none, and from an owner window shown at 400x300 and
// exposed, which the dialog is created over.
class ImportDialogXTest : public ImportFixture
{
protected:
    ImportDialogXTest()
    {
        QFile f(wab::bookPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Ng\r\nN:Ng;Ann;;;\r\nTEL;TYPE=PREF:+65 1\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo Li\r\nN:Li;Bo;;;\r\nEND:VCARD\r\n");
        owner.resize(400, 300);
        owner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    // Every dialog imports into the fixture's connection; autoImport decides whether the dialog
    // starts itself instead of waiting for its button.
    frmImport::Host host(bool autoImport)
    {
        frmImport::Host h;
        h.connection = conn;
        h.autoImport = autoImport;
        return h;
    }

    // Passed to the dialog as its generator of new ids: a fresh random UUID in upper case, with
    // the braces that QUuid::toString adds by default.
    static QString newGuid() { return QUuid::createUuid().toString().toUpper(); }

    QWidget owner;
};

TEST_F(ImportDialogXTest, TheFramedDialogRunsReportsAndCloses)
{
    frmImportWAB dialog(&owner, host(false), newGuid);
    bool framed = false;
    bool modal = false;
    // A zero-delay single shot runs only once ShowImport's event loop is running, so the checks
    // and the click happen while the dialog is up; the expectations after ShowImport rely on it
    // returning only after the dialog has closed.
    QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitForWindowExposed(&dialog)) {
            framed = xtest::settleFramed(&dialog);
            modal = dialog.isModal();
        }
        // The click comes even when exposure failed, so the dialog still runs and closes rather
        // than leaving ShowImport waiting.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnGo"), Qt::LeftButton);
    });
    dialog.ShowImport();
    EXPECT_TRUE(framed);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rowCount(), 2);
    // Exactly one message is shown, and its owner is the dialog itself, not the owner window.
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().request.prompt, "2 cards read, 2 contacts added, 0 updated, 0 skipped");
    EXPECT_EQ(seam.shown().first().request.owner.data(), &dialog);
}

// A book of many cards: while it is imported the exposed window answers the events that reach it, and the
// bar they see moves on.
TEST_F(ImportDialogXTest, ALargeBookImportsWhileTheWindowAnswers)
{
    {
        QFile f(wab::bookPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i)
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + QByteArray::number(i) + ";First;;;\r\nTEL;TYPE=HOME:030 " +
                    QByteArray::number(i) + "\r\nEND:VCARD\r\n");
    }
    frmImport::setSliceMilliseconds(5);
    frmImportWAB dialog(&owner, host(false), newGuid);
    QProgressBar* bar = dialog.findChild<QProgressBar*>("pbProgress");
    ASSERT_TRUE(bar);
    QSet<int> valuesSeen;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (dialog.isRunning())
            valuesSeen.insert(bar->value());
    });
    bool exposed = false;
    QTimer::singleShot(0, &dialog, [&] {
        exposed = QTest::qWaitForWindowExposed(&dialog);
        watch.start();
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnGo"), Qt::LeftButton);
    });
    dialog.ShowImport();
    frmImport::setSliceMilliseconds(50);
    EXPECT_TRUE(exposed);
    EXPECT_EQ(rowCount(), 3000);
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().request.prompt, "3000 cards read, 3000 contacts added, 0 updated, 0 skipped");
    EXPECT_GT(valuesSeen.size(), 3u);
}

TEST_F(ImportDialogXTest, InAutoImportModeTheDialogStartsItselfAndOnlyLogs)
{
    // The dialog starts itself after 50 ms instead of 500, and the 500 is restored once it has
    // closed.
    frmImport::setAutoStartInterval(50);
    frmImportWAB dialog(&owner, host(true), newGuid);
    dialog.ShowImport();
    frmImport::setAutoStartInterval(500);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rowCount(), 2);
    // In auto-import mode nothing is shown to the user: the summary goes only to the log, prefixed
    // with its source.
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_EQ(logLines(),
              QStringList({"Auto-import from the vCard file: 2 cards read, 2 contacts added, 0 updated, 0 skipped"}));
}

} // namespace

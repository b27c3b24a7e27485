// The address book as the contact source, under a real X server with openbox: a click on an unknown caller's
// name in the popup, or on "+" in the call details, opens a new contact's window with the number filled in,
// and its Save writes the contact's card; a known contact opens by its key, whether its card has a UID or not.

#include "callwindows/frmCallDetails.h"
#include "callwindows/frmNotification.h"
#include "callwindows/tests/CallsFixture.h"
#include "common/OutlookHelpers.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/NameSpace.h"
#include "testsupport/XSettle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The fake main window, but with the address book reached as the program reaches it.
class AddressBookHost : public FakeCallWindowsHost
{
public:
    void DisplayOutlookItem(const QString& entryId) override
    {
        displayedItems << entryId;
        callwindows::byNameHost().DisplayOutlookItem(entryId);
    }
    QObject* NewOutlookContact() override { return callwindows::byNameHost().NewOutlookContact(); }
    QObject* OutlookItemById(const QString& entryId) override
    {
        try {
            auto item = basCalindo::GetOutlook()->GetNamespace("MAPI").GetItemFromID(entryId);
            item->setParent(qApp);
            return item.release();
        } catch (const ComError&) {
            return nullptr;
        }
    }
};

class OwnerWindow : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE void Form_Unload(qint16) {}
};

class AddressBookContactUnderAWindowManager : public CallsFixture
{
protected:
    AddressBookContactUnderAWindowManager()
    {
        pim = home.path() + "/pim";
        QDir().mkpath(pim + "/contacts");
        addressBook.source = 2;
        addressBook.calls = host.calls;
        addressBook.makeCallRecord = host.makeCallRecord;
    }
    ~AddressBookContactUnderAWindowManager() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmOutlookItem")
                delete w;
    }

    // The one item window on screen, once the window manager has placed it.
    static outlook::ItemWindow* shownItemWindow()
    {
        outlook::ItemWindow* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* window = qobject_cast<outlook::ItemWindow*>(w); window && window->isVisible())
                        found = window;
                return found != nullptr;
            },
            2000);
        if (shown) {
            EXPECT_TRUE(xtest::settlePlaced(found));
        }
        return found;
    }
    QStringList cards() const { return QDir(pim + "/contacts").entryList({"*.vcf"}, QDir::Files); }
    QByteArray card(const QString& name) const
    {
        QFile f(pim + "/contacts/" + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Fills the window's last name and saves it with its Save button, as the user does.
    void saveAs(outlook::ItemWindow* window, const QString& lastName)
    {
        QPointer<outlook::ItemWindow> guard(window);
        window->field("LastName")->setText(lastName);
        ASSERT_NE(window->saveButton(), nullptr);
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 30000));
    }

    AddressBookHost addressBook;
    QString pim;
};

TEST_F(AddressBookContactUnderAWindowManager, AClickOnAnUnknownCallersNameInThePopupMakesAContact)
{
    QPointer<frmNotification> popup = new frmNotification(&addressBook);
    NotificationCall call;
    call.CallerID = "0301234567";
    call.CalledID = "555";
    popup->ShowCall(call);
    ASSERT_TRUE(xtest::settlePlaced(popup));
    QTest::mouseClick(popup->lblCallerName, Qt::LeftButton);

    outlook::ItemWindow* window = shownItemWindow();
    ASSERT_NE(window, nullptr) << boxes.shown().value(0).request.prompt.toStdString();
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(window->field("HomeTelephoneNumber")->text(), "0301234567");
    EXPECT_TRUE(cards().isEmpty()) << "nothing is written before Save";
    saveAs(window, "Caller");
    ASSERT_EQ(cards().size(), 1);
    const QByteArray saved = card(cards().first());
    EXPECT_TRUE(saved.contains("N:Caller;;;;")) << saved.constData();
    EXPECT_TRUE(saved.contains(":0301234567\r\n")) << saved.constData();
    popup->close();
}

TEST_F(AddressBookContactUnderAWindowManager, PlusInTheCallDetailsMakesAContactAndAKnownOneOpensByItsKey)
{
    OwnerWindow owner;
    QPointer<frmCallDetails> details = new frmCallDetails(&addressBook, &owner);
    details->ShowWithCall(addCall(call("0409876543", "", "4711", "")), &owner);
    ASSERT_TRUE(xtest::settlePlaced(details));
    ASSERT_TRUE(details->btnAddNewCallerContact->isEnabled());
    QTest::mouseClick(details->btnAddNewCallerContact, Qt::LeftButton);

    outlook::ItemWindow* window = shownItemWindow();
    ASSERT_NE(window, nullptr) << boxes.shown().value(0).request.prompt.toStdString();
    EXPECT_EQ(window->field("HomeTelephoneNumber")->text(), "0409876543");
    saveAs(window, "Detailed");
    ASSERT_EQ(cards().size(), 1);
    EXPECT_TRUE(card(cards().first()).contains(":0409876543\r\n"));
    details->close();

    // A card without UID, linked to a call by its path: clicking the caller's name opens it.
    QFile noUid(pim + "/contacts/nora.vcf");
    ASSERT_TRUE(noUid.open(QIODevice::WriteOnly));
    noUid.write("BEGIN:VCARD\r\nVERSION:2.1\r\nN:NoUid;Nora\r\nTEL;CELL:0171 1\r\nEND:VCARD\r\n");
    noUid.close();
    Call known = call("0171 1", "Nora NoUid", "4711", "");
    known.callerGuid = "contacts/nora.vcf";
    details = new frmCallDetails(&addressBook, &owner);
    details->ShowWithCall(addCall(known), &owner);
    ASSERT_TRUE(xtest::settlePlaced(details));
    ASSERT_TRUE(details->callerHasContact());
    QTest::mouseClick(details->lblCallerName, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !addressBook.displayedItems.isEmpty(); }, 30000));
    window = shownItemWindow();
    ASSERT_NE(window, nullptr) << boxes.shown().value(0).request.prompt.toStdString();
    EXPECT_EQ(window->field("FirstName")->text(), "Nora");
    EXPECT_EQ(window->saveButton(), nullptr);
    details->close();
}

} // namespace

#include "AddressBookContactXTest.moc"

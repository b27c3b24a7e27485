// The contact list and the contact editor under a real X server with openbox: framed windows with their own
// titles and the program's icon, the list back where and as large as it was closed, and the editor of the
// popup's command line a window of its own that a task bar lists.

#include "common/Settings.h"
#include "common/WindowFrame.h"
#include "common/WindowPlacement.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/frmEditContact.h"
#include "contactmanager/tests/ContactManagerWindows.h"
#include "monitor/desktop/ProgramIcon.h"
#include "platform/db/Connection.h"
#include "platform/grid/GroupingGrid.h"
#include "testsupport/XSettle.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <vector>

// Xlib defines plain macros (None, Bool, Status) that would break the headers above: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace contactmanager;
using basCalindo::SaveRegSetting;

namespace {

// What the window manager and a task bar learn of a top-level X window.
struct XWindowFacts
{
    bool managed = false;      // listed in the window manager's client list
    bool transient = false;    // has WM_TRANSIENT_FOR (a task bar folds it into its owner)
    unsigned long owner = 0;   // the window it is transient for
    bool skipsTaskbar = false; // asks task bars to leave it out
    QString title;             // the title the window manager writes in the title bar
    QImage icon;               // the first icon offered for the title bar and the task bar
};

// The first picture of an _NET_WM_ICON property: width, height, then the pixels as ARGB cardinals.
QImage firstIcon(const QList<unsigned long>& data)
{
    if (data.size() < 2 || data[0] == 0 || data[1] == 0 || qsizetype(data[0] * data[1] + 2) > data.size())
        return QImage();
    QImage image{int(data[0]), int(data[1]), QImage::Format_ARGB32};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, QRgb(data[2 + y * image.width() + x]));
    return image;
}

// Whether the window's icon is the program's own, compared at its middle.
bool showsProgramIcon(const XWindowFacts& facts)
{
    if (facts.icon.isNull())
        return false;
    const QImage own = programicon::icon()
                           .pixmap(facts.icon.size())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32)
                           .scaled(facts.icon.size());
    const QPoint middle(facts.icon.width() / 2, facts.icon.height() / 2);
    return own.pixel(middle) == facts.icon.pixel(middle);
}

QList<unsigned long> windowProperty(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QList<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

QString textProperty(Display* display, Window window, const char* name)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return text;
}

XWindowFacts factsOf(QWidget* window)
{
    XWindowFacts facts;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return facts;
    const Window id = Window(window->winId());
    facts.managed = windowProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW).contains(id);
    Window owner = 0;
    facts.transient = XGetTransientForHint(display, id, &owner) && owner != 0;
    facts.owner = owner;
    facts.skipsTaskbar = windowProperty(display, id, "_NET_WM_STATE", XA_ATOM)
                             .contains(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    facts.title = textProperty(display, id, "_NET_WM_NAME");
    facts.icon = firstIcon(windowProperty(display, id, "_NET_WM_ICON", XA_CARDINAL));
    XCloseDisplay(display);
    return facts;
}

// The facts once the window manager lists the window (it updates its list a moment after framing it), or
// as they are when it has not within a generous time.
XWindowFacts managedFacts(QWidget* window)
{
    // Callers check `managed` themselves: a window never listed comes back as such.
    [[maybe_unused]] const bool listed = QTest::qWaitFor([window] { return factsOf(window).managed; }, 30000);
    return factsOf(window);
}

using ContactManagerXTest = contactmanagertest::InstalledHomeTest;

TEST_F(ContactManagerXTest, ListComesBackFramedWhereAndAsLargeAsItWasClosed)
{
    // Closed the first time at a place and size of the user's, then started and closed again twice: a
    // frame counted into the size once too often would show as growth.
    const QRect chosen(160, 120, 720, 460);
    std::vector<QRect> seen;
    for (int start = 0; start < 3; ++start) {
        windowframe::forgetKnownFrames();
        ASSERT_TRUE(basContactManager::Main({}));
        MainForm* form = list();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(xtest::settlePlaced(form)) << "start " << start;
        if (start == 0) {
            windowframe::setOuterGeometry(form, chosen);
            ASSERT_TRUE(QTest::qWaitFor([form, chosen] { return xtest::outerOnScreen(form) == chosen; }, 30000))
                << "the window manager did not take the place";
        }
        seen.push_back(xtest::outerOnScreen(form));
        const XWindowFacts facts = managedFacts(form);
        EXPECT_TRUE(facts.managed);
        EXPECT_FALSE(facts.transient);
        EXPECT_EQ(facts.title, "Calindo - ContactManager");
        EXPECT_TRUE(showsProgramIcon(facts));
        QPointer<MainForm> closed = form;
        form->mnuExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(closed.isNull());
    }
    for (int start = 0; start < 3; ++start)
        EXPECT_EQ(seen[start], chosen) << "start " << start;
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// The list as a user with a few pictured contacts sees it: the first row (by last name) has no picture, the
// others have. Every row is tall enough for its picture and the number columns show a number whole.
TEST_F(ContactManagerXTest, RowsAreTallEnoughForTheirPicturesAndNumbersShowWhole)
{
    auto contacts = db::Connection::create();
    contacts->open(basCalindo::GetRegSetting("Data", "ConnectString", QString()).toString());
    QImage portrait(QSize(96, 120), QImage::Format_RGB32);
    portrait.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(portrait.save(&buffer, "BMP"));
    const struct
    {
        const char* key;
        const char* last;
        const char* number;
        bool pictured;
    } rows[] = {{"{A}", "Abel", "0301234567", false},
                {"{B}", "Brandt", "+49 30 1234567", true},
                {"{C}", "Cole", "0891234567", true},
                {"{D}", "Dahl", "+44 20 79460000", true}};
    for (const auto& row : rows)
        contacts->executeCommand(
            "INSERT INTO Contacts (ContactGUID, LastName, TelPrivate, Mobile, Picture) VALUES (?, ?, ?, ?, ?)",
            {row.key, row.last, row.number, row.number, row.pictured ? QVariant(bytes) : QVariant()});

    ASSERT_TRUE(basContactManager::Main({}));
    MainForm* form = list();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(xtest::settlePlaced(form));
    QTreeView* view = form->grdContacts->view();
    const QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), int(std::size(rows)));
    const auto column = [model](const QString& caption) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    const int picture = column("Picture");
    ASSERT_GE(picture, 0);
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect cell = view->visualRect(model->index(row, picture));
        EXPECT_GE(cell.height(), 20) << "row " << row;
        for (const char* caption : {"Number 1", "Number 3"}) {
            const int c = column(caption);
            ASSERT_GE(c, 0) << caption;
            const QString number = model->index(row, c).data().toString();
            const int room = view->header()->sectionSize(c) - margins;
            EXPECT_EQ(view->fontMetrics().elidedText(number, Qt::ElideRight, room).toStdString(), number.toStdString())
                << caption;
        }
    }
}

TEST_F(ContactManagerXTest, PopupsEditorIsAFramedWindowOfItsOwnOnTheTaskBar)
{
    ASSERT_TRUE(
        basContactManager::Main({"/command=new", "/number=\"0301234567\"", "/name=\"Marie-Claire Ecran-Dubois\""}));
    frmEditContact* e = editor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(xtest::settlePlaced(e));
    EXPECT_TRUE(e->isWindow());
    EXPECT_EQ(e->parentWidget(), nullptr);
    ASSERT_NE(list(), nullptr);
    EXPECT_FALSE(list()->isVisible()); // the editor is all the user sees
    const XWindowFacts facts = managedFacts(e);
    EXPECT_TRUE(facts.managed);
    EXPECT_FALSE(facts.transient);
    EXPECT_FALSE(facts.skipsTaskbar);
    // Its own title alone, which the title bar shows whole, and the program's icon for the task bar.
    EXPECT_EQ(facts.title, "New contact");
    EXPECT_TRUE(showsProgramIcon(facts));
    EXPECT_EQ(e->boxes[3]->text(), "0301234567");
    EXPECT_EQ(e->txtLastName->text(), "Marie-Claire Ecran-Dubois");
    // The form's widths: a name of common length shows whole in its box, which takes the name's whole width.
    EXPECT_GE(e->txtLastName->width(), qRound(3075 / basFuncs::TwipsPerPixelX()));
    const QString name = e->txtLastName->text();
    EXPECT_LE(e->txtLastName->fontMetrics().horizontalAdvance(name), e->txtLastName->contentsRect().width() - 8)
        << "a box " << e->txtLastName->width() << " pixels wide";
}

TEST_F(ContactManagerXTest, EditorFromTheListIsFramedAndStaysAfterTheListCloses)
{
    ASSERT_TRUE(basContactManager::Main({}));
    MainForm* form = list();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(xtest::settlePlaced(form));
    form->btnNew_Click();
    QPointer<frmEditContact> e = editor();
    ASSERT_FALSE(e.isNull());
    ASSERT_TRUE(xtest::settlePlaced(e));
    const XWindowFacts facts = managedFacts(e);
    EXPECT_TRUE(facts.managed);
    EXPECT_EQ(facts.owner, static_cast<unsigned long>(form->winId())); // the list's, kept over it
    form->mnuExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(e.isNull());
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(managedFacts(e).managed);
}

} // namespace

#include "CallsFixture.h"
#include "ContactManagerScript.h"
#include "callwindows/PartyPicture.h"
#include "callwindows/PictureLoad.h"
#include "callwindows/frmCallDetails.h"
#include "common/FileSystem.h"
#include "common/PictureReadLater.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/OutlookItem.h"
#include "testsupport/LargePictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <ostream>

using basCalindo::SaveRegSetting;

namespace {

// The owner as the details window reaches it by name.
class OwnerWindow : public QWidget
{
    Q_OBJECT
public:
    int unloads = 0;
    Q_INVOKABLE void Form_Unload(qint16) { ++unloads; }
};

class CallDetailsTest : public CallsFixture
{
protected:
    CallDetailsTest()
    {
        details = new frmCallDetails(&host, &owner);
        details->setProgramRunner([this](const QString& program, const QStringList& arguments, QObject* context,
                                         std::function<void()> ended) {
            started << QStringList{program} + arguments;
            running.push_back({context, std::move(ended)});
            return true;
        });
        manager = home.path() + "/calindo-contactmanager";
        QFile file(manager);
        file.open(QIODevice::WriteOnly);
        details->setContactManagerPath(manager);
    }
    ~CallDetailsTest() override
    {
        if (details)
            details->close();
    }

    // A contact database with one contact (key "G-1", with a picture) that the settings name.
    void contactDatabase(const QByteArray& picture = QByteArray())
    {
        QFile schema(paths::shareDir() + "/schema/contacts.sql");
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        const QString file = home.dataDir() + "contacts.mdb";
        ASSERT_TRUE(db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll())));
        SaveRegSetting("Data", "ConnectString", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
        SaveRegSetting("Data", "DBTable", "Contacts");
        SaveRegSetting("Data", "PrimKey", "ContactGUID");
        SaveRegSetting("Data", "Picture", "Picture");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, LastName, TelPrivate, Picture) VALUES (?, ?, ?, ?)",
                             {"G-1", "Razur", "0301234", picture.isEmpty() ? png : picture});
    }

    // A further contact of the database, with a picture or none.
    void addContact(const QString& key, const QByteArray& picture)
    {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
        conn->executeCommand("INSERT INTO Contacts (ContactGUID, LastName, Picture) VALUES (?, ?, ?)",
                             {key, "Other", picture.isEmpty() ? QVariant() : QVariant(picture)});
    }

    // Pictures are read off the window's thread: waits until both parties' pictures have been read.
    bool picturesRead() const
    {
        return QTest::qWaitFor(
            [this] {
                return !callwindows::PictureLoad::of(details->imgCaller)->reading() &&
                       !callwindows::PictureLoad::of(details->imgCalledUser)->reading();
            },
            60000);
    }

    // The user closes the contact manager started first and still open.
    void endContactManager()
    {
        ASSERT_FALSE(running.empty());
        const Running first = running.front();
        running.erase(running.begin());
        if (first.context)
            first.ended();
    }

    struct Running
    {
        QPointer<QObject> context;
        std::function<void()> ended;
    };

    OwnerWindow owner;
    QPointer<frmCallDetails> details;
    QString manager;
    QList<QStringList> started;
    std::vector<Running> running;
};

} // namespace

struct ShownCase
{
    const char* name;
    QString callerId, callerName, calledId, calledName;
    QVariant incoming;
    bool answered;
    QVariant end;
    QString direction, duration, callerNameShown;
    bool callerButtons;
};

class CallDetailsShown : public CallDetailsTest, public ::testing::WithParamInterface<ShownCase>
{
};

TEST_P(CallDetailsShown, FillsTheWindowFromTheRow)
{
    const ShownCase& c = GetParam();
    Call row = call(c.callerId, c.callerName, c.calledId, c.calledName);
    row.answered = c.answered;
    row.end = c.end;
    const int id = addCall(row);
    host.calls->executeCommand("UPDATE Calls SET Incoming=? WHERE CallID=?", {c.incoming, id});
    details->ShowWithCall(id, &owner);
    EXPECT_EQ(details->lbldirection->text(), c.direction);
    EXPECT_EQ(details->lblDuration->text(), c.duration);
    EXPECT_EQ(details->lblCallerName->text(), c.callerNameShown);
    EXPECT_EQ(details->btnLookupCallerName->isEnabled(), c.callerButtons);
    EXPECT_EQ(details->btnCallCaller->isEnabled(), c.callerButtons);
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    EXPECT_EQ(details->lblCalledNumber->text(), c.calledId);
}

INSTANTIATE_TEST_SUITE_P(Rows, CallDetailsShown,
                         ::testing::Values(ShownCase{"AnsweredIncoming", "0301", "Ann", "4711", "", 1, true,
                                                     "2026-03-05T10:01:15", "Incoming call", "Duration: 1:15 minutes",
                                                     "Ann", true},
                                           ShownCase{"AnsweredStillRunning", "0301", "Ann", "4711", "", 1, true,
                                                     QVariant(), "Incoming call", "Not answered", "Ann", true},
                                           ShownCase{"Outgoing", "0301", "", "4711", "", 0, false, QVariant(),
                                                     "Outgoing call", "Not answered", "", true},
                                           ShownCase{"NoNumberNoName", "", "", "4711", "", 1, false, QVariant(),
                                                     "Incoming call", "Not answered", "(unknown)", false},
                                           ShownCase{"NumberReadsUnknown", "(unknown)", "", "4711", "", 1, false,
                                                     QVariant(), "Incoming call", "Not answered", "", false}),
                         [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST_F(CallDetailsTest, UserPictureShowsOnTheLocalSide)
{
    QImage user(4, 4, QImage::Format_RGB32);
    user.fill(Qt::blue);
    ASSERT_TRUE(user.save(home.dataDir() + "user.bmp", "BMP"));
    const int in = addCall(call("0301", "Ann", "4711", ""));
    Call outgoing = call("4711", "", "0301", "Ann");
    outgoing.incoming = false;
    const int out = addCall(outgoing);
    details->ShowWithCall(in, &owner);
    ASSERT_TRUE(picturesRead());
    EXPECT_FALSE(details->imgCalledUser->pixmap().isNull());
    EXPECT_TRUE(details->imgCaller->pixmap().isNull());
    details->close();
    details->ShowWithCall(out, &owner);
    ASSERT_TRUE(picturesRead());
    EXPECT_FALSE(details->imgCaller->pixmap().isNull());
}

// A party's picture place as the window draws it, at a point of the 82 x 102 default picture scaled to the frame.
QColor shownAt(frmCallDetails& window, QLabel* frame, QPointF inDefault)
{
    const QImage shot = window.grab().toImage();
    const QPoint at = frame->mapTo(
        &window, QPoint(int(inDefault.x() * frame->width() / 82.0), int(inDefault.y() * frame->height() / 102.0)));
    return QColor(shot.pixel(at));
}

// A party without a picture of its own shows the default picture of the popup for unknown callers, whole in its
// frame, also when the call shown before had a contact picture for it.
TEST_F(CallDetailsTest, APartyWithoutPictureShowsTheDefaultPictureWholeInItsFrame)
{
    contactDatabase();
    host.source = 1;
    Call known = call("0301234", "Razur", "4711", "");
    known.callerGuid = "G-1";
    const int withPicture = addCall(known);
    const int withoutPicture = addCall(call("0309", "", "4711", ""));
    details->ShowWithCall(withPicture, &owner);
    ASSERT_TRUE(picturesRead());
    // The contact's picture (red) covers the default's head.
    EXPECT_EQ(shownAt(*details, details->imgCallerBorder, {41, 34}), QColor(Qt::red));

    details->ShowWithCall(withoutPicture, &owner);
    ASSERT_TRUE(picturesRead());
    for (QLabel* frame : {details->imgCallerBorder, details->imgCalledBorder}) {
        SCOPED_TRACE(frame->objectName().toStdString());
        // The grey person's head in the middle, and the frame's grey line along all four edges.
        EXPECT_EQ(shownAt(*details, frame, {41, 34}), QColor(0xa0, 0xa0, 0xa0));
        for (const QPointF edge : {QPointF(1, 51), QPointF(41, 1), QPointF(81, 51), QPointF(41, 101)})
            EXPECT_LT(qGray(shownAt(*details, frame, edge).rgb()), 0xc0) << edge.x() << "," << edge.y();
    }
}

// Keys that read as the same number are different contacts' in a text key column (Anna's "1234", Bert's "01234"); a
// table another program made may keep its keys as numbers (a column of numbers, or one without a type). The details
// find the contact of the call's key, with its picture, in the row that holds the key as written, and only when none
// does in the row that keeps it as a number: never another contact's picture, also when the contact has none.
struct DetailsKeyRow
{
    QVariant key;  // as the row keeps it
    QColor colour; // its picture's; invalid: no picture
};
struct DetailsKeyCase
{
    const char* name;
    const char* keyType; // the key column's declared type
    std::vector<DetailsKeyRow> rows;
    QString callKey;
    bool found;
    QColor shown; // at the picture's middle
};
void PrintTo(const DetailsKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CallDetailsKeyTest : public CallDetailsTest, public ::testing::WithParamInterface<DetailsKeyCase>
{
};

QByteArray pngOf(const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_P(CallDetailsKeyTest, AKeyFindsTheRowThatHoldsItAsWrittenWithItsPicture)
{
    const DetailsKeyCase& c = GetParam();
    contactDatabase();
    host.source = 1;
    {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
        conn->executeCommand("DROP TABLE Contacts");
        conn->executeCommand(QStringLiteral("CREATE TABLE Contacts (ContactGUID %1, LastName, TelPrivate, Picture)")
                                 .arg(QLatin1String(c.keyType)));
        for (const DetailsKeyRow& row : c.rows)
            conn->executeCommand("INSERT INTO Contacts (ContactGUID, LastName, Picture) VALUES (?, ?, ?)",
                                 {row.key, "Razur", row.colour.isValid() ? QVariant(pngOf(row.colour)) : QVariant()});
    }
    Call known = call("0301234", "Razur", "4711", "");
    known.callerGuid = c.callKey;
    details->ShowWithCall(addCall(known), &owner);
    EXPECT_EQ(details->callerHasContact(), c.found);
    EXPECT_EQ(details->btnAddNewCallerContact->isEnabled(), !c.found);
    ASSERT_TRUE(picturesRead());
    EXPECT_EQ(shownAt(*details, details->imgCallerBorder, {41, 34}), c.shown);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

const QColor kNoPicture(0xa0, 0xa0, 0xa0); // the default person's grey
INSTANTIATE_TEST_SUITE_P(
    Keys, CallDetailsKeyTest,
    ::testing::Values(
        DetailsKeyCase{
            "TextColumnLeadingZero", "VARCHAR(255)", {{"1234", Qt::red}, {"01234", Qt::blue}}, "01234", true, Qt::blue},
        DetailsKeyCase{
            "TextColumnNoLeadingZero", "VARCHAR(255)", {{"01234", Qt::blue}, {"1234", Qt::red}}, "1234", true, Qt::red},
        DetailsKeyCase{"TextColumnContactWithoutPicture",
                       "VARCHAR(255)",
                       {{"1234", Qt::red}, {"01234", QColor()}},
                       "01234",
                       true,
                       kNoPicture},
        DetailsKeyCase{"TextColumnOnlyTheOtherNumber", "VARCHAR(255)", {{"1234", Qt::red}}, "01234", false, kNoPicture},
        DetailsKeyCase{
            "NumberColumn", "INTEGER", {{qlonglong(1234), Qt::red}, {qlonglong(77), Qt::blue}}, "1234", true, Qt::red},
        DetailsKeyCase{"NumberInAColumnWithoutAType", "", {{qlonglong(42), Qt::red}}, "42", true, Qt::red},
        DetailsKeyCase{"TextBesideANumberInAColumnWithoutAType",
                       "",
                       {{qlonglong(1234), Qt::red}, {"01234", Qt::blue}},
                       "01234",
                       true,
                       Qt::blue}),
    [](const auto& info) { return std::string(info.param.name); });

// The default person's grey, counted over a party's whole frame as the window draws it.
int defaultGreyIn(frmCallDetails& window, QLabel* frame)
{
    const QImage shot = window.grab().toImage();
    const QRect area(frame->mapTo(&window, QPoint(0, 0)), frame->size());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(shot.pixel(x, y)) == QColor(0xa0, 0xa0, 0xa0))
                ++count;
    return count;
}

// A real picture, the contact's or the user's, shows in its frame with nothing of the default picture around it.
TEST_F(CallDetailsTest, NoDefaultPictureShowsAroundARealOne)
{
    QImage user(4, 4, QImage::Format_RGB32);
    user.fill(Qt::blue);
    ASSERT_TRUE(user.save(home.dataDir() + "user.bmp", "BMP"));
    contactDatabase();
    host.source = 1;
    Call known = call("0301234", "Razur", "4711", "");
    known.callerGuid = "G-1";
    details->ShowWithCall(addCall(known), &owner);
    ASSERT_TRUE(picturesRead());
    ASSERT_FALSE(details->imgCaller->pixmap().isNull());
    ASSERT_FALSE(details->imgCalledUser->pixmap().isNull());
    for (QLabel* frame : {details->imgCallerBorder, details->imgCalledBorder}) {
        SCOPED_TRACE(frame->objectName().toStdString());
        EXPECT_EQ(defaultGreyIn(*details, frame), 0);
        // The frame itself is still drawn around the picture.
        EXPECT_LT(qGray(shownAt(*details, frame, {41, 101}).rgb()), 0xc0);
    }
}

// The colour the window shows at a point of a party's picture, given in parts of the picture's width and height.
QColor pictureColourAt(frmCallDetails& window, QLabel* picture, double across, double down)
{
    const QImage shot = window.grab().toImage();
    const QRect drawn = static_cast<callwindows::PartyPicture*>(picture)->pictureRect();
    return QColor(shot.pixel(picture->mapTo(
        &window, QPoint(drawn.left() + int(drawn.width() * across), drawn.top() + int(drawn.height() * down)))));
}

QByteArray pictureBytes(const QImage& picture, const char* kind = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, kind);
    return bytes;
}

// A contact's photo of two colours, as image tools save a flat colour or a logo (a PNG of a 1-bit palette), shows in
// its own colours, not dithered black and white.
TEST_F(CallDetailsTest, AContactsTwoColourPhotoShowsInItsOwnColours)
{
    const QColor left(200, 30, 40);
    const QColor right(20, 90, 200);
    QImage logo(QSize(300, 200), QImage::Format_Mono);
    logo.setColorTable({left.rgb(), right.rgb()});
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, x < logo.width() / 2 ? 0 : 1);
    contactDatabase(pictureBytes(logo));
    host.source = 1;
    Call known = call("0301234", "Razur", "4711", "");
    known.callerGuid = "G-1";
    details->ShowWithCall(addCall(known), &owner);
    ASSERT_TRUE(picturesRead());
    ASSERT_FALSE(details->imgCaller->pixmap().isNull());
    EXPECT_EQ(pictureColourAt(*details, details->imgCaller, 0.25, 0.5), left);
    EXPECT_EQ(pictureColourAt(*details, details->imgCaller, 0.75, 0.5), right);
}

// A camera's photo is read off the window's thread. When the window goes, or shows another call, before it is read,
// the read is left behind: the next call shows its own picture or none, never the photo once read, and the copy of
// the photo written for the window goes.
struct LeftBehindCase
{
    const char* name;
    enum
    {
        Closed,
        AnotherCallWithPicture,
        AnotherCallWithout
    } next;
};

class CallDetailsReadLeftBehind : public CallDetailsTest, public ::testing::WithParamInterface<LeftBehindCase>
{
};

TEST_P(CallDetailsReadLeftBehind, ThePhotoNeverShowsAndItsCopyGoes)
{
    const LeftBehindCase& c = GetParam();
    const QByteArray photo = largepictures::RgbPng(QSize(10000, 10000));
    contactDatabase(photo);
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    addContact("G-2", pictureBytes(green));
    addContact("G-3", QByteArray());
    host.source = 1;
    const QStringList copiesBefore = QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files);
    Call first = call("0301234", "Razur", "4711", "");
    first.callerGuid = "G-1";
    details->ShowWithCall(addCall(first), &owner);
    ASSERT_TRUE(callwindows::PictureLoad::of(details->imgCaller)->reading());
    Call next = call("0309", "Other", "4711", "");
    next.callerGuid = c.next == LeftBehindCase::AnotherCallWithPicture ? "G-2" : "G-3";
    if (c.next == LeftBehindCase::Closed)
        details->close();
    else
        details->ShowWithCall(addCall(next), &owner);
    ASSERT_TRUE(picturesRead());

    // The picture thread reads in the order asked: a read asked now is answered once the photo's read is over.
    bool answered = false;
    QObject asker;
    picturereader::ReadPictureBytesLater(pictureBytes(green), QSize(8, 8), &asker,
                                         [&answered](const picturereader::PictureRead&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 60000));
    QCoreApplication::processEvents();
    if (c.next == LeftBehindCase::AnotherCallWithPicture)
        EXPECT_EQ(pictureColourAt(*details, details->imgCaller, 0.5, 0.5), QColor(Qt::green));
    else
        EXPECT_TRUE(details->imgCaller->pixmap().isNull());
    if (c.next == LeftBehindCase::Closed) {
        EXPECT_EQ(QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files), copiesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Next, CallDetailsReadLeftBehind,
    ::testing::Values(LeftBehindCase{"WindowClosed", LeftBehindCase::Closed},
                      LeftBehindCase{"AnotherCallWithPicture", LeftBehindCase::AnotherCallWithPicture},
                      LeftBehindCase{"AnotherCallWithout", LeftBehindCase::AnotherCallWithout}),
    [](const ::testing::TestParamInfo<LeftBehindCase>& info) { return std::string(info.param.name); });

// The same call lasts as long here as in the call history's column (which rounds the stored duration).
TEST_F(CallDetailsTest, TheDurationIsTheOneTheCallHistoryShows)
{
    Call answered = call("0301", "Ann", "4711", "", QDateTime(QDate(2026, 3, 5), QTime(10, 0)), true, true);
    answered.end = "2026-03-05T10:00:22";
    answered.duration = 22.6 / 86400.0;
    details->ShowWithCall(addCall(answered), &owner);
    EXPECT_EQ(details->lblDuration->text(), "Duration: " + basFuncs::FormatDuration(23));
}

TEST_F(CallDetailsTest, WithoutContactSourceOnlyAStoredKeyOffersAddContact)
{
    Call row = call("0301", "Ann", "4711", "");
    row.callerGuid = "G-1";
    details->ShowWithCall(addCall(row), &owner);
    EXPECT_TRUE(details->btnAddNewCallerContact->isEnabled());
    EXPECT_FALSE(details->btnAddNewCalledContact->isEnabled());
    EXPECT_FALSE(details->callerHasContact());
    details->AddNewContact(0);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(CallDetailsTest, ContactDatabasePartyIsFoundWithItsPictureAndOpenedByKey)
{
    contactDatabase();
    host.source = 1;
    Call row = call("0301234", "Razur", "4711", "");
    row.callerGuid = "G-1";
    row.calledGuid = "x' OR '1'='1";
    details->ShowWithCall(addCall(row), &owner);
    EXPECT_TRUE(details->callerHasContact());
    EXPECT_FALSE(details->calledHasContact());
    ASSERT_TRUE(picturesRead());
    EXPECT_FALSE(details->imgCaller->pixmap().isNull());
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    EXPECT_TRUE(details->btnAddNewCalledContact->isEnabled());

    // A click starts the open timer; the contact opens 200 ms later, once.
    QTest::mouseClick(details->lblCallerName, Qt::LeftButton);
    EXPECT_TRUE(details->tmrOpenCaller->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details->tmrOpenCaller->isActive(); }, 30000));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0), QStringList({manager, "/command=open", "/guid=G-1"}));
    // The contact is refreshed when the contact manager has ended, not before.
    EXPECT_EQ(owner.unloads, 0);
    endContactManager();
    EXPECT_EQ(owner.unloads, 1);
}

// Another program changed the contact table, before the window opened or before the click on the caller: a key column
// that is gone leaves the party as one not found, which may be added anew, said once in the log; a table gone or a
// query the database refuses is said in a box in words, under the warning sign, without the engine's number or
// advice to restart. Nothing starts the contact manager on a key the table cannot name.
struct ChangedTableDetailsCase
{
    const char* name;
    const char* statements; // run on the contact database; ';' between them
    bool beforeTheClick;    // run once the window shows the contact found, else before the window opens
    bool found;             // the caller still has a contact after the click; without one it may be added anew
    int boxes;              // each beginning with `box`
    const char* box;
    const char* log; // the log's one line about the table; empty: none
    friend void PrintTo(const ChangedTableDetailsCase& c, std::ostream* os) { *os << c.name; }
};

class ChangedContactTableDetails : public CallDetailsTest, public ::testing::WithParamInterface<ChangedTableDetailsCase>
{
};

TEST_P(ChangedContactTableDetails, IsSaidInWordsAndAKeyColumnGoneLeavesThePartyNotFound)
{
    const ChangedTableDetailsCase& c = GetParam();
    contactDatabase();
    host.source = 1;
    const QString file = home.dataDir() + "contacts.mdb";
    const auto change = [&] {
        auto conn = db::Connection::create();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
        for (const QString& statement : QString(c.statements).split(';', Qt::SkipEmptyParts))
            conn->executeCommand(statement);
        conn->close();
    };
    Call row = call("0301234", "Razur", "4711", "");
    row.callerGuid = "G-1";
    const qint32 id = addCall(row);
    if (!c.beforeTheClick)
        change();
    details->ShowWithCall(id, &owner);
    if (c.beforeTheClick) {
        ASSERT_TRUE(details->callerHasContact());
        change();
    }
    details->OpenContact(0);

    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(details->callerHasContact(), c.found);
    EXPECT_EQ(details->btnAddNewCallerContact->isEnabled(), !c.found);
    ASSERT_EQ(boxes.shown().size(), c.boxes);
    const QString box = QString(c.box).replace("%file", file);
    for (const MsgBoxSeam::Record& shown : boxes.shown()) {
        const QString prompt = shown.request.prompt.trimmed();
        EXPECT_TRUE(prompt.startsWith(box)) << prompt.toStdString();
        EXPECT_FALSE(prompt.contains('#') || prompt.contains("Restarting") || prompt.contains("SELECT"))
            << prompt.toStdString();
        EXPECT_EQ(shown.request.style & 0x70, msgbox::vbExclamation);
    }
    EXPECT_EQ(host.logLines.filter("any more"),
              *c.log ? QStringList{QString(c.log).replace("%file", file)} : QStringList{})
        << host.logLines.join('\n').toStdString();
}

// The table rebuilt as another program does it: a new table filled from the old one, which is then dropped.
constexpr const char* kWithoutKeyColumn = "CREATE TABLE Rebuilt (FirstName TEXT, LastName TEXT, TelPrivate TEXT, "
                                          "Picture BLOB);"
                                          "INSERT INTO Rebuilt SELECT FirstName, LastName, TelPrivate, Picture FROM "
                                          "Contacts;"
                                          "DROP TABLE Contacts;ALTER TABLE Rebuilt RENAME TO Contacts";
// A view whose table is gone: the database lists it, and refuses every query of it.
constexpr const char* kRefusedView = "ALTER TABLE Contacts RENAME TO Old;"
                                     "CREATE VIEW Contacts AS SELECT ContactGUID, LastName FROM Old;DROP TABLE Old";
constexpr const char* kKeyColumnGone =
    "The contact table \"Contacts\" has no column \"ContactGUID\" any more: callers are looked up in the columns "
    "still there. Press Stop, then choose the column again in the contact database's settings (\"...\" on the "
    "Contacts page of the main window).";
constexpr const char* kTableGone =
    "The contact database \"%file\" has no table \"Contacts\" any more. Press Stop, then choose the table again in the "
    "contact database's settings (\"...\" on the Contacts page of the main window).";
// The log says it once, as the lookup of a call does.
constexpr const char* kTableGoneLine =
    "The contact database \"%file\" has no table \"Contacts\" any more. Press Stop, then choose the table again in the "
    "contact database's settings (\"...\" on the Contacts page of the main window). Callers are not looked up in it "
    "until then.";
constexpr const char* kRefused = "The contact database \"%file\" cannot be used: the database says: ";

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedContactTableDetails,
    ::testing::Values(
        ChangedTableDetailsCase{"KeyColumnGoneBeforeTheWindow", kWithoutKeyColumn, false, false, 0, "", kKeyColumnGone},
        ChangedTableDetailsCase{"KeyColumnGoneBeforeTheClick", kWithoutKeyColumn, true, false, 0, "", kKeyColumnGone},
        ChangedTableDetailsCase{"TableGoneBeforeTheWindow", "DROP TABLE Contacts", false, false, 1, kTableGone,
                                kTableGoneLine},
        // The box says what to do; the party keeps what the window knew of it.
        ChangedTableDetailsCase{"TableGoneBeforeTheClick", "DROP TABLE Contacts", true, true, 1, kTableGone,
                                kTableGoneLine},
        ChangedTableDetailsCase{"QueryRefusedBeforeTheWindow", kRefusedView, false, false, 1, kRefused, ""},
        ChangedTableDetailsCase{"QueryRefusedBeforeTheClick", kRefusedView, true, true, 1, kRefused, ""}),
    [](const ::testing::TestParamInfo<ChangedTableDetailsCase>& info) { return std::string(info.param.name); });

TEST_F(CallDetailsTest, AddressBookPartyIsFoundWithItsPhotoWhichGoesWithTheWindow)
{
    host.source = 2;
    QObject item;
    host.outlookItem = [&item](const QString& id) { return id == "O-1" ? &item : nullptr; };
    const auto picture = [](const QString& file) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    };
    // A photo saved for the window lies in the private temporary folder; the address book's own file not.
    const QString saved = picture(m_FileSystem::GetTempFile("tmp"));
    const QString own = picture(home.path() + "/own.png");
    host.outlookPhotos = {{"O-1", saved}, {"O-3", own}};
    Call row = call("0301234", "Razur", "4711", "Desk");
    row.callerGuid = "O-1";
    row.calledGuid = "O-2";
    details->ShowWithCall(addCall(row), &owner);
    EXPECT_TRUE(details->callerHasContact());
    EXPECT_FALSE(details->calledHasContact());
    ASSERT_TRUE(picturesRead());
    EXPECT_FALSE(details->imgCaller->pixmap().isNull());
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    EXPECT_TRUE(details->btnAddNewCalledContact->isEnabled());

    QTest::mouseClick(details->lblCallerName, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !host.displayedItems.isEmpty(); }, 2000));
    EXPECT_EQ(host.displayedItems, QStringList({"O-1"}));

    // Another call whose caller has no photo: an empty path clears the picture.
    Call other = call("0309", "Other", "4711", "");
    other.callerGuid = "O-2";
    details->ShowWithCall(addCall(other), &owner);
    ASSERT_TRUE(picturesRead());
    EXPECT_TRUE(details->imgCaller->pixmap().isNull());
    Call third = call("0308", "Third", "4711", "");
    third.callerGuid = "O-3";
    details->ShowWithCall(addCall(third), &owner);
    ASSERT_TRUE(picturesRead());
    EXPECT_FALSE(details->imgCaller->pixmap().isNull());
    details->close();
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(QFileInfo::exists(own));
}

// A party's address book contact that is looked for off the window's thread: the window is filled at once, nothing is
// offered to be added meanwhile, and a click on the party, while it is looked for or after, opens the contact once
// found, or says that it is gone. An answer for a call the window no longer shows is left alone, and a click on a
// party without a card opens nothing.
enum class Click
{
    Never,
    Meanwhile, // before the answer
    After,     // once the answer came
};

struct LaterCase
{
    const char* name;
    bool there;         // the card is found
    Click click;        // when the party is clicked
    bool anotherCall;   // the window shows another call (its caller without a card) before the answer
    QStringList opened; // what is displayed
    int boxes;          // boxes shown
    bool addOffered;    // after the answer
};

class AddressBookContactLater : public CallDetailsTest, public ::testing::WithParamInterface<LaterCase>
{
};

TEST_P(AddressBookContactLater, OpensWhenFoundOrSaysItIsGone)
{
    const LaterCase& c = GetParam();
    host.source = 2;
    host.itemsLater = true;
    QObject item;
    host.outlookItem = [&](const QString& id) { return c.there && id == "O-1" ? &item : nullptr; };
    Call row = call("0301234", "Razur", "4711", "Desk");
    row.callerGuid = "O-1";
    details->ShowWithCall(addCall(row), &owner);
    EXPECT_EQ(details->lblCallerName->text(), "Razur");
    EXPECT_FALSE(details->callerHasContact());
    EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
    if (c.click == Click::Meanwhile)
        details->OpenContact(0);
    if (c.anotherCall)
        details->ShowWithCall(addCall(call("0309", "Other", "4711", "")), &owner);
    ASSERT_EQ(host.heldItems.size(), 1u);
    host.heldItems.front()();
    if (c.click == Click::After)
        details->OpenContact(0);
    EXPECT_EQ(host.displayedItems, c.opened);
    ASSERT_EQ(boxes.shown().size(), c.boxes);
    if (c.boxes > 0) {
        EXPECT_EQ(boxes.shown().first().request.prompt.trimmed().toStdString(),
                  "This contact is no longer in the address book: it was deleted, or its card can no longer be read.\r"
                  "To keep the caller as a contact, add them again as a new contact.");
    }
    EXPECT_EQ(details->callerHasContact(), c.there && !c.anotherCall);
    EXPECT_EQ(details->btnAddNewCallerContact->isEnabled(), c.addOffered);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AddressBookContactLater,
    ::testing::Values(LaterCase{"FoundClickedMeanwhile", true, Click::Meanwhile, false, {"O-1"}, 0, false},
                      LaterCase{"FoundClickedAfter", true, Click::After, false, {"O-1"}, 0, false},
                      LaterCase{"FoundNotClicked", true, Click::Never, false, {}, 0, false},
                      LaterCase{"GoneClickedMeanwhile", false, Click::Meanwhile, false, {}, 1, true},
                      LaterCase{"GoneClickedAfter", false, Click::After, false, {}, 1, true},
                      LaterCase{"GoneNotClicked", false, Click::Never, false, {}, 0, true},
                      LaterCase{"ForACallNoLongerShown", true, Click::Meanwhile, true, {}, 0, true},
                      LaterCase{"AnotherCallsPartyWithoutCardClicked", false, Click::After, true, {}, 0, true}),
    [](const ::testing::TestParamInfo<LaterCase>& info) { return std::string(info.param.name); });

// When the card of a call's caller was deleted and the user adds the caller again with "+", the call keeps the new
// card once it is saved: a click on the caller opens it, also when the window is opened on the call again, and also
// when the window was closed or showed another call by the time the card was saved. Before the card is saved, a
// click shows the card being made.
enum class SavedWhen
{
    WhileShown,
    AfterClosing,
    WhileAnotherCallIsShown,
};

struct AddedAgainCase
{
    const char* name;
    SavedWhen when;
};

class CallerAddedAgain : public CallDetailsTest, public ::testing::WithParamInterface<AddedAgainCase>
{
};

TEST_P(CallerAddedAgain, IsFoundFromTheCall)
{
    const AddedAgainCase& c = GetParam();
    const QString root = home.path() + "/pim";
    ASSERT_TRUE(QDir().mkpath(root + "/contacts"));
    const auto app = outlook::Application::open(root);
    const outlook::Folder contacts = app->GetNamespace("MAPI").GetDefaultFolder(10);
    host.source = 2;
    host.newContact = [&contacts] { return static_cast<QObject*>(contacts.Items().Add("IPM.Contact").release()); };
    std::vector<std::unique_ptr<outlook::OutlookItem>> read;
    host.outlookItem = [&](const QString& id) -> QObject* {
        try {
            read.push_back(app->GetNamespace("MAPI").GetItemFromID(id));
        } catch (const ComError&) {
            return nullptr;
        }
        return read.back().get();
    };
    Call row = call("0301234", "Razur", "4711", "Desk");
    row.callerGuid = "DELETED-CARD";
    const qint32 id = addCall(row);
    details->ShowWithCall(id, &owner);
    ASSERT_FALSE(details->callerHasContact());
    ASSERT_TRUE(details->btnAddNewCallerContact->isEnabled());

    details->AddNewContact(0);
    ASSERT_EQ(host.createdContacts.size(), 1u);
    auto* card = qobject_cast<outlook::OutlookItem*>(host.createdContacts.front());
    ASSERT_TRUE(card);
    const QString newKey = card->EntryID();
    // Clicked before it is saved: the card being made is where the caller is kept.
    details->OpenContact(0);
    EXPECT_EQ(host.displayedItems, (QStringList{newKey, newKey}));
    EXPECT_TRUE(boxes.shown().isEmpty());

    if (c.when == SavedWhen::AfterClosing)
        details->close();
    if (c.when == SavedWhen::WhileAnotherCallIsShown)
        details->ShowWithCall(addCall(call("0309", "Other", "4711", "")), &owner);
    card->Save();

    const db::Recordset stored = host.calls->execute("SELECT CallerGUID FROM Calls WHERE CallID=?", {id});
    EXPECT_EQ(stored.value("CallerGUID").toString(), card->CardKey());
    if (c.when == SavedWhen::WhileShown) {
        EXPECT_TRUE(details->callerHasContact());
        EXPECT_FALSE(details->btnAddNewCallerContact->isEnabled());
        // What the window shows, confirmed with OK, keeps the new card too.
        details->btnOk_Click();
        EXPECT_EQ(host.calls->execute("SELECT CallerGUID FROM Calls WHERE CallID=?", {id}).value("CallerGUID"),
                  card->CardKey());
    }

    details->ShowWithCall(id, &owner);
    EXPECT_TRUE(details->callerHasContact());
    host.displayedItems.clear();
    details->OpenContact(0);
    EXPECT_EQ(host.displayedItems, QStringList{card->CardKey()});
    EXPECT_TRUE(boxes.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CallerAddedAgain,
    ::testing::Values(AddedAgainCase{"WhileShown", SavedWhen::WhileShown},
                      AddedAgainCase{"AfterClosing", SavedWhen::AfterClosing},
                      AddedAgainCase{"WhileAnotherCallIsShown", SavedWhen::WhileAnotherCallIsShown}),
    [](const ::testing::TestParamInfo<AddedAgainCase>& info) { return std::string(info.param.name); });

TEST_F(CallDetailsTest, AddContactStartsTheContactManagerWithOneArgumentPerSwitch)
{
    contactDatabase();
    host.source = 1;
    details->ShowWithCall(addCall(call("0301234", "Razur", "4711", "")), &owner);
    details->AddNewContact(0);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0),
              QStringList({manager, "/command=new", "/number=\"0301234\"", "/name=\"Razur\"", "/extra=\"\""}));
    EXPECT_EQ(owner.unloads, 0);
    EXPECT_EQ(saves, 0);
    // The refresh once the contact manager has ended lets the owner store its state and saves the call.
    endContactManager();
    EXPECT_EQ(owner.unloads, 1);
    EXPECT_EQ(saves, 1);
}

TEST_F(CallDetailsTest, MissingContactManagerIsReported)
{
    host.source = 1;
    details->setContactManagerPath(home.path() + "/none/calindo-contactmanager");
    details->ShowWithCall(addCall(call("0301", "Ann", "4711", "")), &owner);
    details->AddNewContact(0);
    EXPECT_TRUE(started.isEmpty());
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_TRUE(boxes.shown().last().request.prompt.contains("Unable to find \"CalindoContactManager.exe\""));
}

// The window goes on while the contact manager is open; when that ends, a window closed, gone or showing another
// call meanwhile is left alone.
TEST_F(CallDetailsTest, AWindowClosedGoneOrMovedOnWhileTheContactManagerRunsIsLeftAlone)
{
    contactDatabase();
    host.source = 1;
    const int first = addCall(call("0301", "Ann", "4711", ""));
    details->ShowWithCall(first, &owner);
    details->AddNewContact(0);
    details->close();
    endContactManager();

    details->ShowWithCall(first, &owner);
    details->AddNewContact(0);
    details->ShowWithCall(addCall(call("0302", "Bob", "4711", "")), &owner);
    endContactManager();

    details->AddNewContact(1);
    delete details.data();
    endContactManager();
    EXPECT_EQ(owner.unloads, 0);
    EXPECT_EQ(saves, 0);
}

// The real contact manager: the window does not wait for it, and refreshes the party once it has ended.
TEST_F(CallDetailsTest, TheContactManagerRunsBesideTheWindowWhichRefreshesWhenItEnds)
{
    contactDatabase();
    host.source = 1;
    details->setProgramRunner(&mShellExecute::ShellAndContinueWhenEnded);
    details->ShowWithCall(addCall(call("0301234", "Razur", "4711", "")), &owner);

    // A file that is no program cannot be started: reported, nothing refreshed.
    details->AddNewContact(0);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown().last().request.prompt.contains("The program could not be started: " + manager))
        << boxes.shown().last().request.prompt.toStdString();

    const ContactManagerScript script(manager);
    details->AddNewContact(0);
    const pid_t pid = script.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(script.arguments(),
              QStringList({"/command=new", "/number=\"0301234\"", "/name=\"Razur\"", "/extra=\"\""}));
    EXPECT_EQ(owner.unloads, 0);
    script.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.unloads > 0; }, 30000));
    EXPECT_EQ(owner.unloads, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(boxes.shown().size(), 1);
}

// A new contact from a withheld caller leaves what the call did not bring empty, in either contact source; a
// number without a name names the address book's card after the number.
TEST_F(CallDetailsTest, NewContactLeavesWhatTheCallDidNotBringEmpty)
{
    struct Case
    {
        const char* name;
        int source;
        QString callerId, callerName;
        QStringList arguments;        // the contact manager's, source 1
        QString lastName, homeNumber; // the address book card's, source 2
    };
    const std::vector<Case> cases = {
        {"WithheldDatabase", 1, "", "", {"/command=new", "/number=\"\"", "/name=\"\"", "/extra=\"\""}, {}, {}},
        {"NumberReadsUnknownDatabase",
         1,
         "(unknown)",
         "",
         {"/command=new", "/number=\"\"", "/name=\"\"", "/extra=\"\""},
         {},
         {}},
        {"WithheldAddressBook", 2, "", "", {}, "", ""},
        {"NumberOnlyAddressBook", 2, "0301", "", {}, "Unknown caller 0301", "0301"},
        {"NameAndNumberAddressBook", 2, "0301", "Ann", {}, "Ann", "0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        const size_t created = host.createdContacts.size();
        host.source = c.source;
        details->ShowWithCall(addCall(call(c.callerId, c.callerName, "4711", "")), &owner);
        details->AddNewContact(0);
        if (c.source == 1) {
            ASSERT_EQ(started.size(), 1);
            EXPECT_EQ(started.at(0), QStringList{manager} + c.arguments);
            continue;
        }
        ASSERT_EQ(host.createdContacts.size(), created + 1);
        EXPECT_EQ(host.createdContacts.back()->property("lastName").toString(), c.lastName);
        EXPECT_EQ(host.createdContacts.back()->property("HomeTelephoneNumber").toString(), c.homeNumber);
        EXPECT_EQ(host.displayedItems.last(), "NEW-ENTRY");
    }
}

struct NotFoundCase
{
    const char* name;
    QString callerName;
    // How the lookup comes: the magnifier, answered at once or later, or the refresh once the contact manager,
    // opened by "+", was closed without saving.
    enum Way
    {
        Magnifier,
        MagnifierAnsweredLater,
        ContactManagerClosedUnsaved
    } way;
};

class CallDetailsNotFound : public CallDetailsTest, public ::testing::WithParamInterface<NotFoundCase>
{
};

// A lookup that finds nobody leaves the call as it came: its name and extra text in the window and in the calls
// database, its picture, and the magnifier says that no contact was found.
TEST_P(CallDetailsNotFound, TheCallKeepsItsNameAndTheUserHearsSo)
{
    const NotFoundCase& c = GetParam();
    QImage unknown(4, 4, QImage::Format_RGB32);
    unknown.fill(Qt::green);
    ASSERT_TRUE(unknown.save(home.dataDir() + "unknown.bmp", "BMP"));
    contactDatabase();
    host.source = 1;
    host.answerLater = c.way == NotFoundCase::MagnifierAnsweredLater;
    host.lookup = [](QString&, QString&, QString&, QString&, QString&) { return false; };
    Call row = call("0307654", c.callerName, "4711", "");
    row.callerExtra = "Line extra";
    const int id = addCall(row);
    details->ShowWithCall(id, &owner);
    ASSERT_TRUE(details->imgCaller->pixmap().isNull());

    if (c.way == NotFoundCase::ContactManagerClosedUnsaved) {
        details->AddNewContact(0);
        endContactManager();
        EXPECT_EQ(saves, 1);
    } else {
        details->LookupParty(0);
    }
    if (c.way == NotFoundCase::MagnifierAnsweredLater) {
        EXPECT_TRUE(boxes.shown().isEmpty());
        ASSERT_EQ(host.heldAnswers.size(), 1u);
        host.heldAnswers[0]();
    }
    EXPECT_EQ(host.lookedUp, QStringList({"0307654"}));
    EXPECT_EQ(details->lblCallerName->text(), c.callerName);
    EXPECT_EQ(details->lblCallerExtrainfo->text(), "Line extra");
    // Nor does the picture shown while it was looked up stay, once read.
    ASSERT_TRUE(picturesRead());
    EXPECT_TRUE(details->imgCaller->pixmap().isNull());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (c.way == NotFoundCase::ContactManagerClosedUnsaved) {
        // The user closed the contact manager: the window looked for itself and has nothing to tell.
        EXPECT_TRUE(boxes.shown().isEmpty());
    } else {
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_TRUE(boxes.shown().at(0).request.prompt.contains("No contact was found for 0307654"))
            << boxes.shown().at(0).request.prompt.toStdString();
    }
    details->btnOk_Click();
    const db::Recordset rs = host.calls->execute("SELECT CallerName, CallerExtra FROM Calls WHERE CallID=?", {id});
    EXPECT_EQ(rs.value(0).toString(), c.callerName);
    EXPECT_EQ(rs.value(1).toString(), "Line extra");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CallDetailsNotFound,
    ::testing::Values(
        NotFoundCase{"LatinMagnifier", "Razur Smith", NotFoundCase::Magnifier},
        NotFoundCase{"ArabicMagnifier", QString::fromUtf8("\u0633\u0645\u064a\u0631"), NotFoundCase::Magnifier},
        NotFoundCase{"LatinMagnifierAnsweredLater", "Razur Smith", NotFoundCase::MagnifierAnsweredLater},
        NotFoundCase{"LatinContactManagerClosedUnsaved", "Razur Smith", NotFoundCase::ContactManagerClosedUnsaved},
        NotFoundCase{"ArabicContactManagerClosedUnsaved", QString::fromUtf8("\u0633\u0645\u064a\u0631"),
                     NotFoundCase::ContactManagerClosedUnsaved}),
    [](const ::testing::TestParamInfo<NotFoundCase>& info) { return std::string(info.param.name); });

TEST_F(CallDetailsTest, LookupFillsThePartyAndAnEmptyNumberOnlyClearsIt)
{
    host.source = 1;
    host.lookup = [](QString& number, QString& guid, QString& name, QString&, QString& extra) {
        number = "+49301234";
        guid = "G-9";
        name = "Found";
        extra = "Extra";
        return true;
    };
    Call row = call("0301234", "Old", "", "");
    row.callerExtra = "old extra";
    details->ShowWithCall(addCall(row), &owner);
    details->LookupParty(0);
    EXPECT_EQ(host.lookedUp, QStringList({"0301234"}));
    EXPECT_EQ(details->lblCallerNumber->text(), "+49301234");
    EXPECT_EQ(details->lblCallerName->text(), "Found");
    EXPECT_EQ(details->callRecord()->property("CallerGUID").toString(), "G-9");
    EXPECT_TRUE(details->changed());

    details->LookupParty(1);
    EXPECT_EQ(host.lookedUp.size(), 1);
    EXPECT_EQ(details->lblCalledName->text(), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A lookup that asks a directory answers later: the window and the program go on meanwhile, the party is
// filled when the answer comes, and an answer for a party asked again or for a call no longer shown is dropped.
TEST_F(CallDetailsTest, ALookupAnsweredLaterFillsThePartyWhenItComes)
{
    host.source = 1;
    host.answerLater = true;
    host.lookup = [](QString& number, QString& guid, QString& name, QString&, QString& extra) {
        guid = "";
        name = "Found " + number;
        extra = "Extra";
        return true;
    };
    const int first = addCall(call("0301234", "Old", "", ""));
    details->ShowWithCall(first, &owner);
    details->LookupParty(0);
    EXPECT_EQ(details->lblCallerName->text(), "");
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(host.heldAnswers.size(), 1u);
    host.heldAnswers[0]();
    EXPECT_EQ(details->lblCallerName->text(), "Found 0301234");
    EXPECT_EQ(details->callRecord()->property("CallerName").toString(), "Found 0301234");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Asked twice: only the newer answer is taken, in whichever order they come.
    details->LookupParty(0);
    details->LookupParty(0);
    ASSERT_EQ(host.heldAnswers.size(), 3u);
    host.heldAnswers[2]();
    details->lblCallerName->setText("kept");
    host.heldAnswers[1]();
    EXPECT_EQ(details->lblCallerName->text(), "kept");

    // The window shows another call before the answer comes.
    details->LookupParty(0);
    details->ShowWithCall(addCall(call("0309999", "Other", "", "")), &owner);
    host.heldAnswers[3]();
    EXPECT_EQ(details->lblCallerName->text(), "Other");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CallDetailsTest, NumberChangeSavesOnlyWhenTheAnswerDiffers)
{
    const int id = addCall(call("0301", "", "4711", ""));
    details->ShowWithCall(id, &owner);
    std::optional<QString> answer;
    details->setInputBox([&answer](const QString&, const QString&, const QString&) { return answer; });
    details->ChangeNumber(0);
    answer = "0301";
    details->ChangeNumber(0);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(details->changed());

    answer = "";
    details->ChangeNumber(0);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(details->changed());
    EXPECT_EQ(host.calls->execute("SELECT CallerID FROM Calls WHERE CallID=?", {id}).value(0).toString(), "");
    EXPECT_EQ(details->lblCallerName->text(), "(unknown)");
    EXPECT_FALSE(details->btnLookupCallerName->isEnabled());
    EXPECT_FALSE(details->btnCallCaller->isEnabled());
}

TEST_F(CallDetailsTest, DoubleClickOnTheNumberAsksAndDoesNotOpenTheContact)
{
    contactDatabase();
    host.source = 1;
    Call row = call("0301234", "Razur", "4711", "");
    row.callerGuid = "G-1";
    details->ShowWithCall(addCall(row), &owner);
    int asked = 0;
    details->setInputBox([&asked](const QString& prompt, const QString& title, const QString& preset) {
        ++asked;
        EXPECT_EQ(prompt, "New number");
        EXPECT_EQ(title, "Change the number");
        EXPECT_EQ(preset, "0301234");
        return std::optional<QString>();
    });
    QTest::mouseClick(details->lblCallerNumber, Qt::LeftButton);
    QTest::mouseDClick(details->lblCallerNumber, Qt::LeftButton);
    // A click's open would come when its timer runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details->tmrOpenCaller->isActive(); }, 30000));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(CallDetailsTest, OkSavesOnlyAChangedCallAndChangesEndWithTheWindow)
{
    const int id = addCall(call("0301", "Ann", "4711", ""));
    details->ShowWithCall(id, &owner);
    details->btnOk_Click();
    EXPECT_EQ(saves, 0);
    details->ShowWithCall(id, &owner);
    details->LookupParty(0);
    details->btnCancel_Click();
    EXPECT_EQ(saves, 0);
    // The lookup of the cancelled window is not carried into the next one.
    details->ShowWithCall(id, &owner);
    EXPECT_FALSE(details->changed());
    host.lookup = [](QString&, QString& guid, QString& name, QString&, QString&) {
        guid = "G-7";
        name = "Found";
        return true;
    };
    details->LookupParty(0);
    details->btnOk_Click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(host.calls->execute("SELECT CallerName FROM Calls WHERE CallID=?", {id}).value(0).toString(), "Found");
}

TEST_F(CallDetailsTest, ACallDeletedUnderItsDetailsIsReportedAndNeverSaved)
{
    const int id = addCall(call("0301", "Ann", "4711", ""));
    details->ShowWithCall(id, &owner);
    host.calls->executeCommand("DELETE FROM Calls WHERE CallID=?", {id});
    host.lookup = [](QString&, QString&, QString& name, QString&, QString&) {
        name = "Found";
        return true;
    };
    details->LookupParty(0);
    EXPECT_TRUE(boxes.shown().isEmpty());
    details->RefreshDetails(true, false, false);
    EXPECT_FALSE(boxes.shown().isEmpty());
    details->btnOk_Click();
    EXPECT_EQ(host.calls->execute("SELECT count(*) FROM Calls").value(0).toInt(), 0);
}

TEST_F(CallDetailsTest, CallingBackNeedsRunningMonitoring)
{
    details->ShowWithCall(addCall(call("0301", "Ann", "4711", "")), &owner);
    host.active = false;
    details->CallBack(0);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(
        boxes.shown().at(0).request.prompt.contains("Please start Calindo services first from the main window."));
    EXPECT_TRUE(host.startedCalls.isEmpty());
}

TEST_F(CallDetailsTest, HighlightOnlyForAPartyWithAContact)
{
    contactDatabase();
    host.source = 1;
    Call row = call("0301234", "Razur", "4711", "Desk");
    row.callerGuid = "G-1";
    details->ShowWithCall(addCall(row), &owner);
    details->Highlight(0);
    details->Highlight(1);
    EXPECT_EQ(details->lblCallerName->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(details->lblCallerNumber->font().underline());
    EXPECT_NE(details->lblCalledName->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    details->RemoveHighlighting();
    EXPECT_FALSE(details->lblCallerNumber->font().underline());
}

#include "CallDetailsTest.moc"

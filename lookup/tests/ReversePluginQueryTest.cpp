/*
 * Tests how lookup::QueryReversePluginLater hands a caller's number to the loaded lookup plug-ins
 * and what it then gives its done callback. A table of cases fixes the expected result, log lines,
 * questions per plug-in, returned values and message boxes for each set of scripted plug-ins,
 * chosen entry and number. Each case runs twice: once with plug-ins that only offer the blocking
 * call, and once with each plug-in wrapped in LaterPlugin, which holds every question until the
 * test answers it. Further fixtures drive the later path by hand for a plug-in that is deleted,
 * never answers, or answers after its host is gone, and for a blocking plug-in that occupies the
 * lookup's threads. Every fixture points the class registry at the test plug-in folder in SetUp
 * and clears it in TearDown; message boxes are answered at once through a seam.
 */
#include "lookup/ReversePluginQuery.h"

#include "common/FileSystem.h"
#include "lookup/BlockingLookupThreads.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/com/ClassRegistry.h"
#include "plugin-interfaces/Plugin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// The scripted test plug-ins by short name: ProgID, country as registered, and "None" for a holder whose
// plug-in object is gone.
struct Loadable
{
    QString progId;
    QString country;
};

// Built once, on the first call. A short name missing from the map gives a default Loadable with
// an empty ProgID and country, as QMap::value does.
const QMap<QString, Loadable>& loadables()
{
    static const QMap<QString, Loadable> all{
        {"DE", {"CalindoTest.LookupDE", "Germany"}},    {"US", {"CalindoTest.LookupUS", "USA"}},
        {"Any", {"CalindoTest.LookupAny", "Anywhere"}}, {"Three", {"CalindoTest.LookupThree", "Threeland"}},
        {"None", {"CalindoTest.Gone", "Nowhere"}},
    };
    return all;
}

// One row of the table below; rows are filled by position, so the field order here is the order of
// every row, and only the last two fields may be left out.
struct ReverseCase
{
    const char* name;
    QStringList loaded; // short names, in collection order
    int chosen;         // index into loaded; -1 when no entry is selected
    QString number;
    QMap<QString, QVariantMap> scripts; // "{dir}" in a picture stands for the test's folder
    // Expected bool passed to done.
    bool result;
    QStringList log;   // every line logged, in order
    QStringList asked; // "short name: number", per plug-in in collection order
    // Expected values handed to done: the number, which a plug-in may rewrite, then the name, and
    // in extra the address when found or otherwise the country of a plug-in serving the number.
    QString numberAfter;
    QString callerName;
    QString extra;
    QString picture = {};     // "{dir}" as above
    QString boxContains = {}; // the one box's text contains this; empty: no box
};

// Script for a plug-in that reports a hit; the cases expect the address to come back in extra.
QVariantMap found(const QString& name, const QString& address, const QString& picture = {})
{
    return {{"found", true}, {"name", name}, {"address", address}, {"picture", picture}};
}

// Log line expected before each plug-in is asked; code is the country code the line shows, e.g. 49
// for the German plug-in.
QString asking(const QString& number, const QString& progId, int code)
{
    return QStringLiteral("Reverse-Lookup: %1 in %2 (Country: %3)").arg(number, progId).arg(code);
}

// Logged instead of asking anyone when the number is too short: "+491" (4 characters) gets this
// line, while "+4930" (5 characters) is asked.
const QString kTooShort = "No reverse lookup: CallerID too short for reverse lookup";
const QString kDE = "CalindoTest.LookupDE";
const QString kUS = "CalindoTest.LookupUS";
const QString kAny = "CalindoTest.LookupAny";
const QString kThree = "CalindoTest.LookupThree";

// Routing as the rows show: the chosen plug-in is asked first. For an international number, each
// other plug-in whose code begins the digits is asked next, and code 0 serves every such number.
// "0015551234567" counts as +1, so DE then US are asked; "+35312345678" reaches Three (code 3) but
// not US (code 1). A national number reaches only the chosen plug-in, and nobody when chosen is
// -1. If nothing is found but a serving country matched, the result is still true.
const ReverseCase kCases[] = {
    {"FourCharactersAreTooShort", {"DE", "US"}, 0, "+491", {}, false, {kTooShort}, {}, "+491", "", ""},
    {"FiveCharactersAreEnough",
     {"DE", "US"},
     0,
     "+4930",
     {},
     true,
     {asking("+4930", kDE, 49)},
     {"DE: +4930"},
     "+4930",
     "",
     "Germany"},
    {"ANationalNumberGoesToTheChosenPluginOnly",
     {"DE", "US"},
     0,
     "030123456",
     {},
     false,
     {asking("030123456", kDE, 49)},
     {"DE: 030123456"},
     "030123456",
     "",
     ""},
    {"TheChosenPluginsAnswerEndsTheQuery",
     {"DE", "US"},
     0,
     "+49301234567",
     {{"DE", found("Erika Muster", "Hauptstr. 1, Berlin")}},
     true,
     {asking("+49301234567", kDE, 49)},
     {"DE: +49301234567"},
     "+49301234567",
     "Erika Muster",
     "Hauptstr. 1, Berlin"},
    {"AGermanNumberUnknownToTheChosenGermanPluginIsNotAskedAgain",
     {"DE", "US"},
     0,
     "+49301234567",
     {},
     true,
     {asking("+49301234567", kDE, 49)},
     {"DE: +49301234567"},
     "+49301234567",
     "",
     "Germany"},
    {"ZeroZeroOneGoesToTheGermanThenTheUsPlugin",
     {"DE", "US"},
     0,
     "0015551234567",
     {},
     true,
     {asking("0015551234567", kDE, 49), asking("0015551234567", kUS, 1)},
     {"DE: 0015551234567", "US: 0015551234567"},
     "0015551234567",
     "",
     "USA"},
    {"TheUsPluginFindsWhatTheGermanOneDidNot",
     {"DE", "US"},
     0,
     "0015551234567",
     {{"US", found("John Doe", "Main St, Springfield")}},
     true,
     {asking("0015551234567", kDE, 49), asking("0015551234567", kUS, 1)},
     {"DE: 0015551234567", "US: 0015551234567"},
     "0015551234567",
     "John Doe",
     "Main St, Springfield"},
    {"CodeZeroServesEveryInternationalNumber",
     {"DE", "Any"},
     0,
     "+4412345678",
     {},
     true,
     {asking("+4412345678", kDE, 49), asking("+4412345678", kAny, 0)},
     {"DE: +4412345678", "Any: +4412345678"},
     "+4412345678",
     "",
     "Anywhere"},
    {"CodeZeroChosenIsNotAskedTwice",
     {"Any", "DE"},
     0,
     "+4930123456",
     {},
     true,
     {asking("+4930123456", kAny, 0), asking("+4930123456", kDE, 49)},
     {"Any: +4930123456", "DE: +4930123456"},
     "+4930123456",
     "",
     "Germany"},
    {"ThreeFiveThreeIsServedOnlyByCodeThree",
     {"DE", "US", "Three"},
     0,
     "+35312345678",
     {},
     true,
     {asking("+35312345678", kDE, 49), asking("+35312345678", kThree, 3)},
     {"DE: +35312345678", "Three: +35312345678"},
     "+35312345678",
     "",
     "Threeland"},
    {"ARewrittenNumberReachesTheLaterPluginsAndTheCaller",
     {"DE", "US"},
     0,
     "0015551234567",
     {{"DE", {{"number", "+15551234567"}}}},
     true,
     {asking("0015551234567", kDE, 49), asking("+15551234567", kUS, 1)},
     {"DE: 0015551234567", "US: +15551234567"},
     "+15551234567",
     "",
     "USA"},
    {"ARaisingChosenPluginIsReportedAndFindsNothing",
     {"DE", "US"},
     0,
     "0015551234567",
     {{"DE", {{"error", "Directory unreachable"}}}},
     false,
     {asking("0015551234567", kDE, 49)},
     {"DE: 0015551234567"},
     "0015551234567",
     "",
     "",
     "",
     "Directory unreachable"},
    {"ARaisingLaterPluginKeepsTheCountryFoundBefore",
     {"DE", "US", "Any"},
     1,
     "+4930123456",
     {{"Any", {{"error", "Timeout"}}}},
     true,
     {asking("+4930123456", kUS, 1), asking("+4930123456", kDE, 49), asking("+4930123456", kAny, 0)},
     {"DE: +4930123456", "US: +4930123456", "Any: +4930123456"},
     "+4930123456",
     "",
     "Germany",
     "",
     "Timeout"},
    {"AHolderWithoutItsPluginIsReported",
     {"None", "US"},
     0,
     "+4930123456",
     {},
     false,
     {asking("+4930123456", "CalindoTest.Gone", 49)},
     {},
     "+4930123456",
     "",
     "",
     "",
     "Object required"},
    {"NoEntrySelectedStillReachesTheServingPlugins",
     {"DE", "US"},
     -1,
     "+4930123456",
     {},
     true,
     {asking("+4930123456", kDE, 49)},
     {"DE: +4930123456"},
     "+4930123456",
     "",
     "Germany"},
    {"NoEntrySelectedAsksNobodyForANationalNumber",
     {"DE", "US"},
     -1,
     "030123456",
     {},
     false,
     {},
     {},
     "030123456",
     "",
     ""},
    {"APictureInTheTestsFolderIsKept",
     {"DE"},
     0,
     "030123456",
     {{"DE", found("Erika Muster", "", "{dir}/erika.jpg")}},
     true,
     {asking("030123456", kDE, 49)},
     {"DE: 030123456"},
     "030123456",
     "Erika Muster",
     "",
     "{dir}/erika.jpg"},
    {"APictureNamingNoFileIsDropped",
     {"DE"},
     0,
     "030123456",
     {{"DE", found("Erika Muster", "", "{dir}/missing.jpg")}},
     true,
     {asking("030123456", kDE, 49)},
     {"DE: 030123456"},
     "030123456",
     "Erika Muster",
     "",
     ""},
    {"APictureNamingAFolderIsDropped",
     {"DE"},
     0,
     "030123456",
     {{"DE", found("Erika Muster", "", "{dir}")}},
     true,
     {asking("030123456", kDE, 49)},
     {"DE: 030123456"},
     "030123456",
     "Erika Muster",
     "",
     ""},
    // Whatever plug-in answers, its texts are cleaned and cut to their columns of Calls before anyone sees them.
    {"AHugeAnswerWithControlsIsCleanedAndCutToItsColumns",
     {"DE"},
     0,
     "+49301234567",
     {{"DE",
       {{"found", true},
        {"number", QString::fromUtf16(u"+49301\u009b234567\u200b") + QString(1000, '9')},
        {"name", QString::fromUtf16(u"\u202eEve\x1b[2J\u009b\u200f") + QString(500 * 1024, 'n')},
        {"address", QString::fromUtf16(u"\ufeffMain\u2028St ") + QString(300 * 1024, 'a')}}}},
     true,
     {asking("+49301234567", kDE, 49)},
     {"DE: +49301234567"},
     "+49301234567" + QString(50 - 12, '9'),
     "Eve" + QString(100 - 3, 'n'),
     "Main St " + QString(255 - 8, 'a')},
    {"APictureNamedWithControlsIsDropped",
     {"DE"},
     0,
     "030123456",
     {{"DE", found("Erika Muster", "", QString::fromUtf16(u"{dir}/eri\u202eka.jpg"))}},
     true,
     {asking("030123456", kDE, 49)},
     {"DE: 030123456"},
     "030123456",
     "Erika Muster",
     "",
     ""},
};

// A plug-in that answers later, as the directory plug-ins do: it keeps each question until the test lets the
// scripted plug-in it stands for answer it.
class LaterPlugin : public QObject, public Plugin, public LaterReverseLookup
{
    Q_OBJECT
    Q_INTERFACES(Plugin LaterReverseLookup)
public:
    // Borrows inner, which must outlive the wrapper; both fixtures destroy their wrappers before
    // the inner objects.
    explicit LaterPlugin(Plugin& inner) : m_inner(inner) {}

    bool hasOptions() const override { return false; }
    void ShowAbout(QObject*) override {}
    void ShowHelp(QObject*) override {}
    // The blocking call and the country code go straight to the inner plug-in, so the query sees
    // the same codes on either path.
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override
    {
        return m_inner.ReverseLookup(sNumber, sName, sImage, sExtra);
    }
    void ShowOptions(QObject*) override {}
    qint16 CountryCode() const override { return m_inner.CountryCode(); }

    // Only stores the question and its callback; nothing is answered until answer(), which lets a
    // test decide when, and in which order, plug-ins reply.
    void ReverseLookupLater(const Values& asked, Done done) override { m_held.push_back({asked, std::move(done)}); }

    int held() const { return int(m_held.size()); }
    // The oldest question is answered.
    void answer()
    {
        // Call only while held() is above zero. The entry comes off the list before done runs,
        // because done may at once ask this same wrapper a new question.
        auto [values, done] = std::move(m_held.front());
        m_held.erase(m_held.begin());
        bool found = false;
        std::exception_ptr error;
        try {
            // An exception from the inner call is caught and passed on to done instead of
            // escaping, so the query can report a raising plug-in.
            found = m_inner.ReverseLookup(values.number, values.name, values.image, values.extra);
        } catch (...) {
            error = std::current_exception();
        }
        done(values, found, error);
    }

private:
    Plugin& m_inner;
    // Questions not yet answered, oldest first.
    std::vector<std::pair<Values, Done>> m_held;
};

// The test plug-ins' folder, a host that keeps what it logs, and boxes that are answered at once.
class PluginQueryTest : public TempHomeTest
{
protected:
    // Plug-ins are created by ProgID from the build's test folder. Every message box is answered
    // with 1 at once, and shown() keeps each request for the checks.
    void SetUp() override
    {
        ClassRegistry::instance().setPluginFolder(CALINDO_TEST_PLUGIN_DIR);
        seam.answer(1);
        host.debug = false;
    }
    // Clearing the folder undoes SetUp, so later fixtures do not start with the test plug-ins.
    void TearDown() override { ClassRegistry::instance().setPluginFolder(QString()); }

    // Collects every logged line in host.log, which the tests compare in order.
    FakeLookupHost host;
    MsgBoxSeam seam;
};

// The same, keeping what a query's done was given and how often.
class AnsweredQueryTest : public PluginQueryTest
{
protected:
    // How many times done ran; the tests expect one call per query.
    int answers = 0;
    bool result = false;
    LaterReverseLookup::Values values;
    // The callback captures this, so the fixture must outlive every query started with it.
    lookup::ReverseQueryDone done()
    {
        return [this](bool r, const LaterReverseLookup::Values& v) {
            ++answers;
            result = r;
            values = v;
        };
    }
};

// Parameter: a case, and whether the plug-ins are wrapped to answer later (true) or only offer the
// blocking call (false).
class ReversePluginQueryTest : public PluginQueryTest,
                               public ::testing::WithParamInterface<std::tuple<ReverseCase, bool>>
{
protected:
    void SetUp() override
    {
        PluginQueryTest::SetUp();
        // The second, named with a direction override, is a readable file too.
        for (const QString& name : {QStringLiteral("erika.jpg"), QString::fromUtf16(u"eri\u202eka.jpg")}) {
            // Both files go into the temp home, so pictures named with "{dir}" exist. The cases
            // still expect the second one to be dropped because of its name.
            QFile picture(home.path() + "/" + name);
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
            picture.write("\xff\xd8\xff\xd9");
        }
    }

    // Works on a copy, because the text is taken by value; e.g. "{dir}/erika.jpg" becomes the home
    // path plus "/erika.jpg", and an empty text stays empty.
    QString inFolder(QString text) const { return text.replace("{dir}", home.path()); }

    // Keeps the created plug-ins alive for the test. Declared before laterPlugins, so the wrappers
    // that refer to these objects are destroyed first.
    std::vector<std::shared_ptr<QObject>> objects;
    std::vector<std::unique_ptr<LaterPlugin>> laterPlugins;
};

// Each case is run with plug-ins that only offer the blocking call, asked on the lookup's own threads, and with
// every plug-in answering later itself: the answers are the same.
TEST_P(ReversePluginQueryTest, AsksThePluginsInOrder)
{
    const auto& [c, later] = GetParam();
    // One holder per short name, in the case's collection order, which the query follows after the
    // chosen one.
    QList<lookup::ReverseHolder> holders;
    // Inner object per position, null for "None", read after the query for the questions each
    // plug-in recorded.
    QList<QObject*> byPosition;
    for (const QString& shortName : c.loaded) {
        const Loadable& l = loadables().value(shortName);
        lookup::ReverseHolder holder;
        holder.comKey = l.progId;
        holder.countryName = l.country;
        QObject* object = nullptr;
        // "None" gets no plug-in or object, only the code 49 set by hand, so the query meets a
        // holder whose plug-in is gone.
        if (shortName != "None") {
            objects.push_back(ClassRegistry::instance().create(l.progId));
            object = objects.back().get();
            holder.plugin = qobject_cast<Plugin*>(object);
            ASSERT_NE(holder.plugin, nullptr) << l.progId.toStdString();
            holder.object = object;
            holder.owner = objects.back();
            // The code comes from the plug-in itself: 49 for DE, 1 for US, 0 for Any and 3 for
            // Three, as the expected log lines show.
            holder.countryCode = holder.plugin->CountryCode();
            // A plug-in without a script gets an empty map, which the cases treat as finding
            // nothing.
            QVariantMap script = c.scripts.value(shortName);
            if (script.contains("picture"))
                script["picture"] = inFolder(script.value("picture").toString());
            // The plug-in reads its script through this dynamic property, so it must be set before
            // the query runs.
            object->setProperty("script", script);
            // In the later run the query talks to the wrapper, while owner and byPosition still
            // refer to the inner object.
            if (later) {
                laterPlugins.push_back(std::make_unique<LaterPlugin>(*holder.plugin));
                holder.plugin = laterPlugins.back().get();
                holder.object = laterPlugins.back().get();
            }
        } else {
            holder.countryCode = 49;
        }
        holders << holder;
        byPosition << object;
    }

    // Overwritten by done, so the checks below compare what the query handed back, not what went
    // in.
    QString number = c.number, name, picture, extra;
    bool result = false;
    // Kept for the whole test; AnAnswerForAHostThatHasGoneIsDropped shows that answers are dropped
    // once this goes.
    auto alive = std::make_shared<int>(0);
    int answers = 0;
    lookup::QueryReversePluginLater(host, alive, holders, c.chosen, {number, name, picture, extra},
                                    [&](bool r, const LaterReverseLookup::Values& v) {
                                        ++answers;
                                        result = r;
                                        number = v.number;
                                        name = v.name;
                                        picture = v.image;
                                        extra = v.extra;
                                    });
    // Nobody was asked, or the query waits for the one it asked.
    EXPECT_EQ(answers, c.asked.isEmpty() ? 1 : 0);
    // Answering one question may make the query ask another plug-in, so passes repeat until a full
    // pass finds no wrapper holding a question.
    if (later) {
        for (bool answered = true; answered;) {
            answered = false;
            for (const auto& plugin : laterPlugins)
                if (plugin->held() > 0) {
                    plugin->answer();
                    answered = true;
                }
        }
    } else {
        // Blocking plug-ins answer on the lookup's threads, so the test turns the event loop for
        // up to 10000 ms while waiting for done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
    }
    // done must run exactly once per query, whichever path answered.
    EXPECT_EQ(answers, 1);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(host.log, c.log);
    // Gathered per plug-in in collection order, not in asking order: in
    // ARaisingLaterPluginKeepsTheCountryFoundBefore the log runs US, DE, Any, while asked lists
    // DE, US, Any.
    QStringList asked;
    for (int i = 0; i < byPosition.size(); ++i)
        if (byPosition[i])
            for (const QString& n : byPosition[i]->property("asked").toStringList())
                asked << c.loaded[i] + ": " + n;
    EXPECT_EQ(asked, c.asked);
    // The huge answer comes back stripped of its control characters and cut to 50 characters for
    // the number, 100 for the name and 255 for the address, e.g. "+49301234567" plus 38 nines.
    EXPECT_EQ(number, c.numberAfter);
    EXPECT_EQ(name, c.callerName);
    EXPECT_EQ(extra, c.extra);
    // A picture is kept only when it names an existing file with no control characters in its
    // name; a missing file, a folder, or a name with a direction override all come back empty.
    EXPECT_EQ(picture, inFolder(c.picture));
    // A raising or missing plug-in shows one box whose text carries the error, e.g. "Timeout" or
    // "Object required".
    const auto& boxes = seam.shown();
    if (c.boxContains.isEmpty()) {
        EXPECT_TRUE(boxes.isEmpty());
    } else {
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front().request.prompt.contains(c.boxContains)) << boxes.front().request.prompt.toStdString();
    }
}

// Each case runs twice, named by the case plus "_Later" or "_Blocking", e.g.
// FiveCharactersAreEnough_Blocking.
INSTANTIATE_TEST_SUITE_P(Cases, ReversePluginQueryTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Later" : "_Blocking");
                         });

// DE and then US, each wrapped so every question waits for the test; the tests choose 0, the
// German one.
class ReverseQueryLater : public AnsweredQueryTest
{
protected:
    void SetUp() override
    {
        AnsweredQueryTest::SetUp();
        for (const QString progId : {"CalindoTest.LookupDE", "CalindoTest.LookupUS"}) {
            objects.push_back(ClassRegistry::instance().create(progId));
            auto* inner = qobject_cast<Plugin*>(objects.back().get());
            ASSERT_NE(inner, nullptr);
            // Made with new and tracked by QPointer, so a test may delete one and its pointer then
            // reads null. TearDown deletes the rest, and deleting a null pointer does nothing.
            auto* plugin = new LaterPlugin(*inner);
            laterPlugins << plugin;
            lookup::ReverseHolder holder;
            holder.plugin = plugin;
            holder.object = plugin;
            holder.comKey = progId;
            // The country is picked by the ProgID's ending: DE gives Germany, anything else USA.
            holder.countryName = progId.endsWith("DE") ? "Germany" : "USA";
            holder.countryCode = inner->CountryCode();
            holders << holder;
        }
    }
    void TearDown() override
    {
        qDeleteAll(laterPlugins.begin(), laterPlugins.end());
        AnsweredQueryTest::TearDown();
    }

    // Inner plug-ins, destroyed with the fixture after TearDown has deleted the wrappers that
    // refer to them.
    std::vector<std::unique_ptr<QObject>> objects;
    QList<lookup::ReverseHolder> holders;
    QList<QPointer<LaterPlugin>> laterPlugins;
};

TEST_F(ReverseQueryLater, APluginThatGoesWhileAskedEndsTheQueryAsAMissingOneDoes)
{
    auto alive = std::make_shared<int>(0);
    // The number counts as +1, so the American plug-in is asked after the chosen German one.
    lookup::QueryReversePluginLater(host, alive, holders, 0, {"0015551234567", "", "", ""}, done());
    ASSERT_EQ(laterPlugins[0]->held(), 1);
    // The German plug-in finds nothing; the American one is asked, and goes before it answers.
    laterPlugins[0]->answer();
    ASSERT_EQ(laterPlugins[1]->held(), 1);
    EXPECT_EQ(answers, 0);
    // Deleting the wrapper while it holds a question must end the query at once with false and the
    // same box as a holder without its plug-in.
    delete laterPlugins[1].data();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(result);
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_TRUE(seam.shown().front().request.prompt.contains("Object required"))
        << seam.shown().front().request.prompt.toStdString();
}

// A plug-in whose later answer never comes releases the call after the road's limit: the query goes on to
// the next plug-in as if the silent one had found nothing, and an answer after the limit is not taken.
TEST_F(ReverseQueryLater, APluginThatNeverAnswersIsLeftAfterTheLimit)
{
    // Returns the previous limit, which is restored below so that later tests keep it.
    const int before = lookup::setLaterAnswerLimit(50);
    auto alive = std::make_shared<int>(0);
    lookup::QueryReversePluginLater(host, alive, holders, 0, {"0015551234567", "", "", ""}, done());
    ASSERT_EQ(laterPlugins[0]->held(), 1);
    // The limit lets DE go unanswered; only then is US asked, and it too runs out of time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return laterPlugins[1]->held() == 1; }, 5000));
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 5000));
    lookup::setLaterAnswerLimit(before);
    EXPECT_EQ(answers, 1);
    // Both were asked, neither answered: the USA serves the number's country, so the query says so.
    EXPECT_TRUE(result);
    EXPECT_EQ(values.extra, "USA");
    EXPECT_TRUE(host.log.contains("Reverse-Lookup: CalindoTest.LookupDE gave no answer in time"))
        << host.log.join('\n').toStdString();
    EXPECT_TRUE(host.log.contains("Reverse-Lookup: CalindoTest.LookupUS gave no answer in time"));
    // Answers after the limit: done must not run again, and no box may appear.
    laterPlugins[0]->answer();
    laterPlugins[1]->answer();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST_F(ReverseQueryLater, AnAnswerForAHostThatHasGoneIsDropped)
{
    auto alive = std::make_shared<int>(0);
    lookup::QueryReversePluginLater(host, alive, holders, 0, {"+49301234567", "", "", ""}, done());
    // Releasing alive stands for a host that has gone; the answer that follows must reach neither
    // done, a second log line, nor a box.
    alive.reset();
    laterPlugins[0]->answer();
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(host.log.size() == 1); // only the line before the plug-in was asked
    EXPECT_TRUE(seam.shown().isEmpty());
}

// A plug-in that offers only the blocking call and holds its questions (CalindoTest.LookupHeld), asked as the
// program asks it: on the lookup's own threads, under the road's limit.
class BlockingPluginQuery : public AnsweredQueryTest
{
protected:
    void SetUp() override
    {
        AnsweredQueryTest::SetUp();
        // create returns a unique pointer; moving it into a shared one lets the holder share
        // ownership with the lookup's threads, whose copies show in use_count.
        held = std::shared_ptr<QObject>(ClassRegistry::instance().create("CalindoTest.LookupHeld").release());
        ASSERT_TRUE(held);
        holder.plugin = qobject_cast<Plugin*>(held.get());
        ASSERT_NE(holder.plugin, nullptr);
        holder.object = held.get();
        holder.owner = held;
        holder.comKey = "CalindoTest.LookupHeld";
        holder.countryName = "Germany";
        holder.countryCode = 49;
        // Every test here starts with this limit, and TearDown restores the limit found before,
        // even if a test changes it again.
        m_limitBefore = lookup::setLaterAnswerLimit(2000);
    }
    void TearDown() override
    {
        // Every question still held is let go; the plug-in goes once no thread of the lookup's holds it.
        if (held) {
            // Lets up to 1000 held questions return; a use_count of 1 then means no lookup thread
            // still holds the plug-in.
            release(1000);
            EXPECT_TRUE(QTest::qWaitFor([&] { return held.use_count() == 1; }, 20000));
        }
        lookup::setLaterAnswerLimit(m_limitBefore);
        AnsweredQueryTest::TearDown();
    }

    void setScript(const QVariantMap& script)
    {
        // The held plug-in is known here only through QObject, so its script, release and question
        // count are reached by method name through the meta-object.
        QMetaObject::invokeMethod(held.get(), "setScript", Q_ARG(QVariantMap, script));
    }
    void release(int questions) { QMetaObject::invokeMethod(held.get(), "release", Q_ARG(int, questions)); }
    int asked()
    {
        int count = 0;
        QMetaObject::invokeMethod(held.get(), "askedCount", Q_RETURN_ARG(int, count));
        return count;
    }
    void ask(const QString& number)
    {
        // One holder, chosen 0, the shared alive and the fixture's done; each call starts a
        // separate query.
        lookup::QueryReversePluginLater(host, alive, {holder}, 0, {number, "", "", ""}, done());
    }

    std::shared_ptr<QObject> held;
    lookup::ReverseHolder holder;
    // Held for the whole test, so answers are always delivered.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

private:
    int m_limitBefore = 0;
};

// The question returns at once, the event loop turns while the plug-in holds it, and the road's limit releases
// it; the answer that comes after the limit is not taken, and the picture it wrote does not stay.
TEST_F(BlockingPluginQuery, APluginThatDoesNotReturnHoldsNeitherTheLoopNorTheCall)
{
    // A short limit, so the question is released long before the hold in the script ends.
    lookup::setLaterAnswerLimit(100);
    // A real temp file, so the late answer names an existing picture, which must then be removed.
    const QString picture = m_FileSystem::GetTempFile("jpg");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xff\xd8\xff\xd9");
    }
    setScript({{"found", true}, {"name", "Late Answer"}, {"picture", picture}, {"holdMs", 5000}});
    // Ticks every 5 ms; more than one tick while the plug-in holds the question shows the event
    // loop kept turning.
    int turns = 0;
    QTimer loop;
    loop.setInterval(5);
    QObject::connect(&loop, &QTimer::timeout, [&] { ++turns; });
    loop.start();

    ask("030123456");
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 10000));
    // Released by the limit: a national number with nothing found gives false and no name.
    EXPECT_FALSE(result);
    EXPECT_EQ(values.name, "");
    EXPECT_GT(turns, 1);
    EXPECT_EQ(asked(), 1);
    EXPECT_TRUE(host.log.contains("Reverse-Lookup: CalindoTest.LookupHeld gave no answer in time"))
        << host.log.join('\n').toStdString();

    // The late answer that now returns is discarded: the picture it named is deleted and done
    // stays at one call.
    release(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(picture); }, 10000));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(seam.shown().isEmpty());
}

// No more questions are asked at once than the lookup has threads; one that the limit releases before a thread
// took it is never asked, and the threads serve new questions once the plug-in returns.
TEST_F(BlockingPluginQuery, QuestionsBeyondTheThreadsWaitAndOneReleasedMeanwhileIsNeverAsked)
{
    setScript({{"found", true}, {"name", "Erika Muster"}});
    // One question more than there are threads, each with its own number: 030123450, 030123451,
    // and so on.
    const int questions = lookup::BlockingLookupThreads::kThreads + 1;
    for (int i = 0; i < questions; ++i)
        ask(QStringLiteral("03012345%1").arg(i));
    // Only kThreads questions reach the plug-in; the last one waits for a free thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == lookup::BlockingLookupThreads::kThreads; }, 10000));
    EXPECT_EQ(answers, 0);
    // The limit of 2000 from SetUp releases every question, the waiting one too, each with false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == questions; }, 10000));
    EXPECT_FALSE(result);

    // The held calls return and the threads let the plug-in go; asked stays at kThreads, so the
    // waiting question that was released was never asked.
    release(lookup::BlockingLookupThreads::kThreads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.use_count() == 1; }, 10000));
    EXPECT_EQ(asked(), lookup::BlockingLookupThreads::kThreads);

    // With the threads free again, a new question is asked and, once released, is answered with
    // true and the script's name.
    ask("0309876543");
    release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == questions + 1; }, 10000));
    EXPECT_TRUE(result);
    EXPECT_EQ(values.name, "Erika Muster");
}

} // namespace

#include "ReversePluginQueryTest.moc"

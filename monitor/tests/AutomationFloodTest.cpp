// Calls that automation clients report arrive over the bus faster than the roads take them: they wait their turn
// in order, a few per turn of the event loop, in a bounded queue; a call beyond the bound is answered with an
// error, never dropped without a word. Their texts come in cleaned and cut to their columns.

#include "monitor/automation/Application.h"
#include "monitor/automation/AutomationBus.h"
#include "monitor/tests/FakeAutomationHost.h"
#include "platform/ansi/FieldSizes.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TempHome.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class AutomationFlood : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        app.SetMainForm(&host);
        front = std::make_unique<AutomationBus>(app, bus.connect());
        QString reason;
        ASSERT_TRUE(front->start(reason)) << reason.toStdString();
        client = bus.connect();
    }

    // Sends the call without waiting; its reply or error is counted when it comes, and the caller of a call
    // answered with an error is kept.
    void showIncomingCall(const QStringList& texts)
    {
        QDBusMessage message = QDBusMessage::createMethodCall("com.veloran.Calindo", "/Application",
                                                              "com.veloran.Calindo.Application", "ShowIncomingCall");
        for (const QString& text : texts)
            message << text;
        auto* watcher = new QDBusPendingCallWatcher(client.asyncCall(message, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                         [this, caller = texts.value(1)](QDBusPendingCallWatcher* w) {
                             if (w->isError()) {
                                 errors << w->error().name();
                                 refused << caller;
                             } else {
                                 ++replies;
                             }
                             w->deleteLater();
                         });
    }

    // Sends a call of /Application without waiting; its reply or error is counted when it comes.
    void send(const QString& member, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall("com.veloran.Calindo", "/Application",
                                                              "com.veloran.Calindo.Application", member);
        message.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(client.asyncCall(message, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, member](QDBusPendingCallWatcher* w) {
            if (w->isError())
                errors << member + ": " + w->error().name();
            else
                ++replies;
            w->deleteLater();
        });
    }

    TempHome home;
    PrivateBus bus;
    FakeAutomationHost host;
    Application app;
    std::unique_ptr<AutomationBus> front;
    QDBusConnection client{QString()};
    int replies = 0;
    QStringList errors;
    QStringList refused;
};

TEST_F(AutomationFlood, CallsSentAtOnceAreHandledAFewPerTurnInTheirOrder)
{
    constexpr int kCalls = 200;
    // A zero timer runs once per turn of the loop: the calls handled between two of its runs are one turn's.
    int turnStart = 0;
    int largestTurn = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        largestTurn = std::max<int>(largestTurn, int(host.calls.size()) - turnStart);
        turnStart = int(host.calls.size());
    });
    host.onCall = [&] { largestTurn = std::max<int>(largestTurn, int(host.calls.size()) - turnStart); };
    turns.start();
    for (int i = 0; i < kCalls; ++i)
        showIncomingCall({"Client.Device", QString::number(1000 + i), "Name", "5551", "Office"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies + errors.size() == kCalls; }, 30000));

    EXPECT_EQ(replies, kCalls);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_LE(largestTurn, ApplicationBus::kCallsPerTurn);
    ASSERT_EQ(host.calls.size(), kCalls);
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(host.calls.at(i).at(1), QString::number(1000 + i));
}

TEST_F(AutomationFlood, CallsBeyondTheBoundAreAnsweredWithAnErrorAndTheRestAreHandled)
{
    const int waiting = int(ApplicationBus::kMaxWaitingCalls);
    constexpr int kBeyond = 40;
    const int calls = 1 + waiting + kBeyond;
    const auto caller = [](int i) { return QString::number(1000 + i); };
    // The first call's handler serves the loop (as a plug-in's box would), and the others come in meanwhile: the
    // queue takes as many as it may, and answers the rest at once.
    host.onCall = [&] {
        if (host.calls.size() != 1)
            return;
        for (int i = 1; i < calls; ++i)
            showIncomingCall({"Client.Device", caller(i), "", "5551", ""});
        (void)QTest::qWaitFor([&] { return errors.size() >= kBeyond; }, 60000);
    };
    showIncomingCall({"Client.Device", caller(0), "", "5551", ""});
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies + errors.size() == calls; }, 60000))
        << replies << " replies, " << errors.size() << " errors";

    // Every call taken is handled, in the order it came, and answered; every one beyond the bound is answered
    // with the error; none is lost.
    QStringList handled;
    for (const QStringList& call : host.calls)
        handled << call.at(1);
    QStringList taken;
    QStringList beyond;
    for (int i = 0; i < calls; ++i)
        (i <= waiting ? taken : beyond) << caller(i);
    EXPECT_EQ(handled, taken);
    EXPECT_EQ(replies, 1 + waiting);
    EXPECT_EQ(refused, beyond);
    EXPECT_EQ(errors.filter("org.freedesktop.DBus.Error.LimitsExceeded").size(), kBeyond);
}

// Every method of the API waits in the same queue: none is served inside another call's handler, they are served
// in the order they came, and beyond the bound each is answered with an error.
TEST_F(AutomationFlood, EveryMethodTakesItsTurnInTheOneBoundedQueue)
{
    const int lines = int(ApplicationBus::kMaxWaitingCalls);
    const QStringList others{"Connect", "StartCall", "vntUniversal", "GetCallByID", "Log"};
    QStringList linesDuringTheCall;
    // The first call's handler serves the loop (as a plug-in's box would) until the others have all come in.
    bool first = true;
    host.onCall = [&] {
        if (!std::exchange(first, false))
            return;
        for (int i = 0; i < lines; ++i)
            send("Log", {QStringLiteral("line %1").arg(i)});
        send("Connect", {"Client"});
        send("StartCall", {"0301234567"});
        send("vntUniversal", {"Key", QVariant::fromValue(QVariantList{})});
        send("GetCallByID", {1});
        send("Log", {"one too many"});
        (void)QTest::qWaitFor([&] { return errors.size() >= others.size(); }, 30000);
        linesDuringTheCall = host.lines;
    };
    showIncomingCall({"Client.Device", "0301234567", "", "5551", ""});
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies + errors.size() == 1 + lines + others.size(); }, 60000))
        << replies << " replies, " << errors.size() << " errors";

    EXPECT_TRUE(linesDuringTheCall.isEmpty()) << linesDuringTheCall.join('|').toStdString();
    QStringList refused;
    for (const QString& member : others)
        refused << member + ": org.freedesktop.DBus.Error.LimitsExceeded";
    EXPECT_EQ(errors, refused);
    ASSERT_EQ(host.lines.size(), lines);
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(host.lines.at(i), QStringLiteral("line %1").arg(i));
}

// The owner check keeps the user of each caller it has seen, and forgets a caller that has left the bus: a client
// connecting, calling and leaving again and again does not make the program grow.
TEST_F(AutomationFlood, ACallerThatLeavesTheBusIsForgotten)
{
    auto* application = front->findChild<ApplicationBus*>();
    ASSERT_NE(application, nullptr);
    constexpr int kCallers = 20;
    QList<QDBusConnection> callers;
    int answered = 0;
    for (int i = 0; i < kCallers; ++i) {
        callers << bus.connect();
        QDBusMessage message = QDBusMessage::createMethodCall("com.veloran.Calindo", "/Application",
                                                              "com.veloran.Calindo.Application", "Log");
        message << QStringLiteral("caller %1").arg(i);
        auto* watcher = new QDBusPendingCallWatcher(callers.last().asyncCall(message, 20000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&answered](QDBusPendingCallWatcher* w) {
            answered += w->isError() ? 0 : 1;
            w->deleteLater();
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == kCallers; }, 20000));
    EXPECT_EQ(application->knownCallers(), kCallers);

    for (const QDBusConnection& caller : callers)
        QDBusConnection::disconnectFromBus(caller.name());
    callers.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return application->knownCallers() == 0; }, 20000))
        << application->knownCallers();
}

// Callers new to the program, each sending a burst of calls before the bus has said which user runs it: the calls
// wait in the queue for that answer, and are then served in their order when the caller runs as the program's user,
// and refused, none served, when it runs as another. The helper's one member is checked the same way.
TEST_F(AutomationFlood, CallsOfNewCallersAreServedInTheirOrderOnlyForTheProgramsOwnUser)
{
    struct Case
    {
        const char* name;
        uint owner;
        bool served;
    };
    const uint me = static_cast<uint>(::getuid());
    constexpr int kCallers = 8;
    constexpr int kCallsEach = 10;
    for (const Case& c : {Case{"the program's own user", me, true}, Case{"another user", me + 1, false}}) {
        SCOPED_TRACE(c.name);
        front.reset();
        front = std::make_unique<AutomationBus>(app, bus.connect(), c.owner);
        QString reason;
        ASSERT_TRUE(front->start(reason)) << reason.toStdString();
        host.lines.clear();
        QStringList answers;
        QList<QDBusConnection> callers;
        const auto call = [&answers](QDBusConnection& caller, const QString& path, const QString& interface,
                                     const QString& member, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall("com.veloran.Calindo", path, interface, member);
            message.setArguments(arguments);
            auto* watcher = new QDBusPendingCallWatcher(caller.asyncCall(message, 60000));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&answers](QDBusPendingCallWatcher* w) {
                answers << (w->isError() ? w->error().name() : QStringLiteral("reply"));
                w->deleteLater();
            });
        };
        for (int i = 0; i < kCallers; ++i) {
            callers << bus.connect();
            call(callers.last(), "/Helper", "com.veloran.Calindo.Helper", "GetApplication", {});
            for (int j = 0; j < kCallsEach; ++j)
                call(callers.last(), "/Application", "com.veloran.Calindo.Application", "Log",
                     {QStringLiteral("caller %1 line %2").arg(i).arg(j)});
        }
        const int sent = kCallers * (kCallsEach + 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == sent; }, 30000)) << answers.size();

        if (c.served) {
            EXPECT_EQ(answers, QStringList(sent, QStringLiteral("reply")));
            ASSERT_EQ(host.lines.size(), kCallers * kCallsEach);
            for (int i = 0; i < kCallers; ++i) {
                const QStringList own = host.lines.filter(QStringLiteral("caller %1 ").arg(i));
                ASSERT_EQ(own.size(), kCallsEach);
                for (int j = 0; j < kCallsEach; ++j)
                    EXPECT_EQ(own.at(j), QStringLiteral("caller %1 line %2").arg(i).arg(j));
            }
        } else {
            EXPECT_EQ(answers, QStringList(sent, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
            EXPECT_TRUE(host.lines.isEmpty()) << host.lines.join('|').toStdString();
        }
        for (const QDBusConnection& caller : callers)
            QDBusConnection::disconnectFromBus(caller.name());
    }
}

TEST_F(AutomationFlood, TextsComeInWithoutControlsAndCutToTheirColumns)
{
    const QString rlo = QString(QChar(0x202E));
    const QString isolate = QString(QChar(0x2066));
    showIncomingCall({"Dev\x1b[2Jice", "+49 (30)\x07 123" + rlo + "4\x7f", "Eve\x1b]0;x\x07" + rlo + "lyn\tM",
                      QString(1000, QLatin1Char('7')), isolate + QString(300, QLatin1Char('n'))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies + errors.size() == 1; }, 20000));
    ASSERT_EQ(host.calls.size(), 1) << errors.join(' ').toStdString();
    const QStringList& call = host.calls.at(0);
    EXPECT_EQ(call.at(0), "Device");
    EXPECT_EQ(call.at(1), "+49 (30) 1234");
    EXPECT_EQ(call.at(2), "Evelyn M");
    // A number is cut only past any number's length: the lookup compares it as it came.
    EXPECT_EQ(call.at(3), QString(fieldsize::kNumberAsItCame, QLatin1Char('7')));
    EXPECT_EQ(call.at(4), QString(100, QLatin1Char('n')));
}

} // namespace

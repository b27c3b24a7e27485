// Start-up, properties, shutdown and the test member of the control.

#include "calindo_version.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QWidget>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class StartupTest : public TelwickTest
{
};

class NoLinesTest : public TelwickTest
{
protected:
    // An empty configuration, so TAPI reports no lines at all.
    SimDeviceConfig config() const override { return SimDeviceConfig{}; }
};

TEST_F(StartupTest, NewInstanceHasTheDefaultsAndPersistsOnlyWhatDiffers)
{
    struct Case
    {
        const char* property;
        QVariant value;
    } defaults[] = {
        {"TAPI_LINEMEDIAMODE", 0},
        {"TAPI_LINEBEARERMODE", 0},
        {"TAPI_LINEADDRESSMODE", 0},
        {"TAPI_LINECALLPRIVILEGE", 6},
        {"addressId", 0},
        {"LogFileName", QString("twLog.txt")},
        {"telVersion", QString("2.0")},
        {"debugLevel", 0},
        {"debugFileName", QString()},
        {"ignoreEvents", 0},
        {"DeviceCount", 0},
        {"phoneDeviceCount", 0},
    };
    // Each property is read by name, the way a late-bound host reads it.
    for (const Case& c : defaults)
        EXPECT_EQ(latebind::get(control.get(), c.property), c.value) << c.property;

    QVariantMap bag;
    // WriteProperties writes only values that differ from the defaults, so a new instance writes
    // nothing.
    control->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());
    // A new instance does not hand its default log file to the event log until the host sets it.
    EXPECT_EQ(module().eventLogFileName, QString());

    QStringList changed;
    // PropertyChanged carries the property's canonical name. The lower-case "logfilename" resolves
    // to LogFileName, while the telVersion set is ignored and raises nothing.
    QObject::connect(control.get(), &Telwick::PropertyChanged, [&](const QString& key) { changed << key; });
    latebind::set(control.get(), "logfilename", QString("protocol.log"));
    latebind::set(control.get(), "TAPI_LINECALLPRIVILEGE", 2);
    latebind::set(control.get(), "telVersion", QString("9.9"));
    EXPECT_EQ(changed, QStringList({"LogFileName", "TAPI_LINECALLPRIVILEGE"}));
    EXPECT_EQ(control->telVersion(), "2.0");
    // Setting the log file name hands it straight on to the module's event log.
    EXPECT_EQ(module().eventLogFileName, "protocol.log");
    control->WriteProperties(bag);
    // The bag now holds just the two values that differ from the defaults.
    EXPECT_EQ(bag, QVariantMap({{"LogFileName", "protocol.log"}, {"TAPI_LINECALLPRIVILEGE", 2}}));
}

TEST_F(StartupTest, SavedPropertiesAreReadBackWithTheBuildRevision)
{
    Telwick loaded;
    // Reading the properties hands the log file name to the event log at once.
    loaded.ReadProperties({{"LogFileName", "calls.log"}, {"debugLevel", 5}, {"DeviceCount", 3}, {"ignoreEvents", 200}});
    EXPECT_EQ(loaded.LogFileName(), "calls.log");
    EXPECT_EQ(module().eventLogFileName, "calls.log");
    // The trace settings are read but only a set hands them on.
    EXPECT_EQ(loaded.debugLevel(), 5);
    EXPECT_EQ(module().traceLevel, 0);
    EXPECT_EQ(loaded.DeviceCount(), 3);
    EXPECT_EQ(loaded.ignoreEvents(), 200);
    // After ReadProperties, telVersion reads with the build's patch number appended, where a new
    // instance shows only "2.0". Setting it changes nothing.
    EXPECT_EQ(loaded.telVersion(), QString("2.0.%1").arg(CALINDO_VERSION_PATCH));
    loaded.setTelVersion("1.0");
    EXPECT_EQ(loaded.telVersion(), QString("2.0.%1").arg(CALINDO_VERSION_PATCH));
}

TEST_F(StartupTest, DeviceCountsCannotBeSet)
{
    for (const char* property : {"DeviceCount", "phoneDeviceCount"}) {
        try {
            // Setting either count throws ComError 382, and the value stays 0.
            latebind::set(control.get(), property, 4);
            ADD_FAILURE() << property;
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 382) << property;
        }
        EXPECT_EQ(latebind::get(control.get(), property).toInt(), 0);
    }
}

TEST_F(StartupTest, StartNegotiatesEveryLineAndReportsSuccess)
{
    control->TapiLineInit();
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|TapiLineInit|1001"));
    EXPECT_EQ(control->DeviceCount(), 2);
    EXPECT_NE(module().hLineApp, 0u);
    EXPECT_TRUE(module().eventsEnabled);
    EXPECT_EQ(module().lines.count(), 2);
    EXPECT_EQ(module().events.count(), 2);
    for (int device : {0, 1}) {
        // Every line is negotiated to TAPI 3.1 and to the extension version and ID the simulator
        // offers. No line is open yet, so every line handle is 0.
        EXPECT_EQ(line(device).apiVersion, tapi::TAPI_VERSION3_1);
        EXPECT_EQ(line(device).extVersion, 0x00010000u);
        EXPECT_EQ(line(device).extensionId[0], 0x43414C49u);
        EXPECT_EQ(line(device).lineHandle, 0u);
    }
    // The start creates the pending-request table, which later starts reuse.
    ASSERT_TRUE(module().pending.has_value());
    EXPECT_EQ(sim().journalOf("lineInitializeEx").size(), 1);
    // lineInitializeEx is called once, with the friendly application name pinned here.
    EXPECT_EQ(sim().journalOf("lineInitializeEx").first().arg("lpszFriendlyAppName").toString(), "Telwick");
}

TEST_F(StartupTest, SecondStartReportsAlreadyInitialisedAndKeepsTheRecords)
{
    struct Case
    {
        const char* name;
        std::function<void(Telwick&)> start;
    } cases[] = {
        {"TapiLineInit", [](Telwick& t) { t.TapiLineInit(); }},
        {"TapiLineInitEx",
         [](Telwick& t) {
             qint32 flags = 0, param = 0;
             t.TapiLineInitEx(flags, param);
         }},
    };
    start();
    for (const Case& c : cases) {
        // Before each second start a marker call state is planted and events are turned off. The
        // refusal must keep the line record and turn events back on.
        line(1).lastCallState = 0x100;
        module().eventsEnabled = false;
        const tapi::HLINEAPP app = module().hLineApp;
        c.start(*control);
        EXPECT_THAT(messages(take()), ElementsAre(QString("-1|0|TAPI_ALREADY_INITIALIZED|%1|1015").arg(c.name)));
        EXPECT_EQ(module().hLineApp, app);
        EXPECT_EQ(control->DeviceCount(), 2);
        EXPECT_EQ(line(1).lastCallState, 0x100u);
        EXPECT_TRUE(module().eventsEnabled);
    }
}

TEST_F(StartupTest, FailedStartIsReportedUnderTapiLineInit)
{
    // A failure of TapiLineInitEx is reported under the name TapiLineInit and leaves no
    // application handle and no devices.
    sim().failNext("lineInitializeEx", tapi::LINEERR_NODRIVER);
    qint32 flags = 0, param = 0;
    control->TapiLineInitEx(flags, param);
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|LINEERR_NODRIVER|TapiLineInit|-2147483581"));
    EXPECT_EQ(module().hLineApp, 0u);
    EXPECT_EQ(control->DeviceCount(), 0);
}

TEST_F(NoLinesTest, StartWithoutLinesKeepsOnlyTheApplicationSlotAndRegistersNothing)
{
    // Flag 0x10 registers the request recipient when there are lines. With none, nothing is
    // registered, yet the lines table keeps slot -1 for reports that concern no device.
    qint32 flags = 0x10, param = 0;
    control->TapiLineInitEx(flags, param);
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|TapiLineInitEx|1001"));
    EXPECT_EQ(control->DeviceCount(), 0);
    EXPECT_EQ(module().lines.count(), 0);
    EXPECT_EQ(module().events.count(), 0);
    EXPECT_TRUE(module().lines.has(-1));
    EXPECT_TRUE(sim().journalOf("lineRegisterRequestRecipient").isEmpty());
    EXPECT_FALSE(module().requestRecipient);
}

TEST_F(StartupTest, RequestRecipientIsRegisteredAndDeregistered)
{
    qint32 param = 0;
    // Flag 0x20 deregisters. With nothing registered it makes no TAPI call and reports nothing.
    qint32 deregister = 0x20;
    control->TapiLineInitEx(deregister, param);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(sim().journalOf("lineRegisterRequestRecipient").isEmpty());

    qint32 flags = 0x10;
    control->TapiLineInitEx(flags, param);
    // The registration is reported before the init's own success.
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|RegisterRequest|1001", "-1|0|SUCCESS|TapiLineInitEx|1001"));
    EXPECT_TRUE(module().requestRecipient);

    control->TapiLineInitEx(deregister, param);
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|deRegisterRequest|1001"));
    EXPECT_FALSE(module().requestRecipient);
    const auto calls = sim().journalOf("lineRegisterRequestRecipient");
    ASSERT_EQ(calls.size(), 2);
    // Deregistering passes an all-ones registration instance and bEnable 0.
    EXPECT_EQ(calls[1].arg("dwRegistrationInstance").toUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(calls[1].arg("bEnable").toUInt(), 0u);
}

TEST_F(StartupTest, ShutdownClosesTheLinesAndStopsTapi)
{
    // Shutting down before any start reports an invalid application handle.
    control->TapiLineShutdown();
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|LINEERR_INVALAPPHANDLE|TapiLineShutdown|-2147483628"));

    start();
    openLine(0);
    control->TapiLineShutdown();
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|TapiLineShutdown|1001"));
    EXPECT_EQ(sim().journalOf("lineClose").size(), 1);
    EXPECT_EQ(module().hLineApp, 0u);
    EXPECT_EQ(module().openLineCount, 0);
    EXPECT_EQ(line(0).lineHandle, 0u);

    // A new start sizes the tables anew and keeps the request table.
    const PendingRequestTable* pending = &*module().pending;
    start();
    EXPECT_EQ(&*module().pending, pending);
}

TEST_F(StartupTest, ShutdownControlReleasesTheEvents)
{
    start();
    openLine(1);
    // shutdownControl closes the open line, shuts the phones down and detaches the events, so a
    // late report or line event raises nothing.
    control->shutdownControl();
    EXPECT_EQ(module().hLineApp, 0u);
    EXPECT_EQ(sim().journalOf("lineClose").size(), 1);
    EXPECT_EQ(sim().journalOf("phoneShutdown").size(), 1);
    modTelwick::reportTapiMessage(TapiMessageCode::SUCCESS, "late", -1, 0);
    deliver(0, tapi::LINE_CREATE, 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(StartupTest, EventsFollowTheInstanceThatBoundThemLast)
{
    // A new instance carries everything but OnCallerID; the start binds what is still unbound.
    EXPECT_EQ(module().labels[static_cast<int>(TelwickEvent::OnCallState)], control.get());
    EXPECT_TRUE(module().labels[static_cast<int>(TelwickEvent::OnCallerID)].isNull());
    // Each event is bound to the instance that bound it last, so the second instance takes
    // OnTapiMessage from the first. A start then binds only OnCallerID, which was still unbound.
    Telwick second;
    EXPECT_EQ(module().labels[static_cast<int>(TelwickEvent::OnTapiMessage)], &second);
    control->TapiLineInit();
    EXPECT_EQ(module().labels[static_cast<int>(TelwickEvent::OnCallerID)], control.get());
    EXPECT_EQ(module().labels[static_cast<int>(TelwickEvent::OnTapiMessage)], &second);
    // The first instance's host did not hear of its own start.
    EXPECT_TRUE(take().empty());
}

TEST_F(StartupTest, TestFunctionReadsCallHandlesAndSetsTheOverrides)
{
    start();
    line(1).currentCall = 11;
    line(1).madeCall = 12;
    line(1).offeredCall = 13;
    QString what = "getCallHandle";
    // p holds the eleven in/out parameters. p[0] selects the line, and getCallHandle writes that
    // line's current, made and offered call handles into p[2], p[3] and p[4].
    qint32 p[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    EXPECT_EQ(p[2], 11);
    EXPECT_EQ(p[3], 12);
    EXPECT_EQ(p[4], 13);

    // Out of range: reported, nothing read.
    p[0] = 2;
    p[2] = -5;
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    EXPECT_EQ(p[2], -5);
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|DEVICEID_OUTOFRANGE|tapiTestFunc|1014"));

    what = "";
    // With an empty what, codes 256 and 512 set overrides under which the next start makes no
    // version negotiation, leaving the lines at TAPI 1.0 and extension version 0.
    p[0] = 256;
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    p[0] = 512;
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    control->TapiLineShutdown();
    sim().clearJournal();
    start();
    EXPECT_TRUE(sim().journalOf("lineNegotiateAPIVersion").isEmpty());
    EXPECT_TRUE(sim().journalOf("lineNegotiateExtVersion").isEmpty());
    EXPECT_EQ(line(0).apiVersion, tapi::TAPI_VERSION1_0);
    EXPECT_EQ(line(1).extVersion, 0u);

    // With the overrides set, 768 and 1024 negotiate one line now.
    p[0] = 768;
    p[1] = 1;
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    p[0] = 1024;
    control->tapiTestFunc(what, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    EXPECT_EQ(line(1).apiVersion, tapi::TAPI_VERSION3_1);
    EXPECT_EQ(line(1).extVersion, 0x00010000u);
    EXPECT_EQ(line(0).apiVersion, tapi::TAPI_VERSION1_0);

    // Opening a line under the overrides negotiates its real versions.
    openLine(0, 0);
    EXPECT_EQ(line(0).apiVersion, tapi::TAPI_VERSION3_1);
    EXPECT_EQ(line(0).extVersion, 0x00010000u);
    EXPECT_EQ(sim().journalOf("lineOpen").first().arg("dwAPIVersion").toUInt(), tapi::TAPI_VERSION3_1);
}

TEST_F(StartupTest, HostCallsTheControlLateBoundByName)
{
    QWidget host;
    // The control is released to the widget so the host owns it as a child. It is handed back at
    // the end so the fixture's teardown disposes of it.
    Telwick* hosted = control.release();
    hosted->setParent(&host);
    // The host finds the control by its object name, as a late-bound script would.
    QObject* telwick1 = latebind::getObject(&host, "Telwick1");
    ASSERT_EQ(telwick1, hosted);
    latebind::call(telwick1, "TapiLineInitEx", {0, 0});
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|SUCCESS|TapiLineInitEx|1001"));
    // Property names resolve regardless of case.
    EXPECT_EQ(latebind::get(telwick1, "devicecount").toInt(), 2);

    modTelwick::state().lines[0].currentCall = 77;
    QVariantList args{QString("getCallHandle"), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    latebind::call(telwick1, "tapiTestFunc", args);
    EXPECT_EQ(args[3].toInt(), 77);
    EXPECT_EQ(latebind::call(telwick1, "getDeviceName", {1}).toString(), "ISDN Line 2");
    EXPECT_EQ(latebind::call(telwick1, "getActiveCallFeatures", {0}).toInt(), 0);
    EXPECT_EQ(latebind::call(telwick1, "getAdvancedFeatures", {0, 0, 11, 0}).toInt(), 0x00010000);
    QVariantList forward{0, 0, QString("written back"), 5};
    latebind::call(telwick1, "getForwardStatus", forward);
    EXPECT_EQ(forward[2].toString(), ""); // no forwarding: the helper's answer reaches the host's variables
    EXPECT_EQ(forward[3].toInt(), 0);
    hosted->shutdownControl();
    hosted->setParent(nullptr);
    control.reset(hosted);
}

TEST(TelwickClass, IsRegisteredUnderItsProgId)
{
    // The ProgID lookup ignores case, the class is also registered under its class id string, and
    // creating it yields a Telwick.
    EXPECT_TRUE(ClassRegistry::instance().isRegistered("telwickv2.telwick"));
    EXPECT_TRUE(ClassRegistry::instance().isRegistered("{37206A4C-5974-46AA-A5D2-6261C203EE83}"));
    const std::unique_ptr<QObject> made = ClassRegistry::instance().create("TelwickV2.Telwick");
    EXPECT_NE(qobject_cast<Telwick*>(made.get()), nullptr);
}

} // namespace

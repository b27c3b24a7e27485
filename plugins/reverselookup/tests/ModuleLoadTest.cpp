/*
 * Loads both directory plug-ins as built modules from the plug-in folder through PluginHost, as
 * the program does. It checks that they register with their country codes, answer lookups through
 * the plug-in interface, and send their message boxes into the program's shared box queue. Before
 * each test, ModuleLoad points ClassRegistry at the build's plug-in folder and records both
 * ProgIDs under ReversePlugins in the settings; afterwards it clears the folder. QuietSite gives
 * the host a site that keeps log lines and raised errors as strings.
 */
#include "LookupTestSupport.h"
#include "common/BoxQueue.h"
#include "common/ErrorReport.h"
#include "platform/com/ClassRegistry.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "plugin-interfaces/Plugin.h"
#include "pluginhost/CReversePlugin.h"
#include "pluginhost/ColReversePlugins.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/PluginHostSite.h"
#include "pluginhost/TrafficLog.h"
#include "testsupport/ModalBoxWatch.h"

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QTimer>

namespace {

class QuietSite : public PluginHostSite
{
public:
    void LogStr(const QString& text) override { log << text; }
    QString getTranslation(const QString& text, const QStringList& params = {}) override
    {
        return protocol::fillParams(text, params);
    }
    // The second argument is ignored; each error's context is kept so that a failing test can
    // print it.
    void RaiseError(const QString& context, bool) override { errors << context; }

    QStringList log;
    QStringList errors;
};

// The built modules in the program's plug-in folder, found by the ProgIDs of their metadata.
class ModuleLoad : public LookupTest
{
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        ClassRegistry::instance().setPluginFolder(CALINDO_REVERSELOOKUP_PLUGIN_DIR);
        // The section name after ReversePlugins becomes the plug-in's Countryname, as the next
        // test checks.
        basCalindo::SaveRegSetting("ReversePlugins\\Germany", "ClxDasOertliche.CLookUp", "German directory");
        basCalindo::SaveRegSetting("ReversePlugins\\USA", "ClxVerizonWeb.CLookUp", "US directory");
    }
    // Clearing the folder keeps later tests in the same program from loading these modules.
    void TearDown() override { ClassRegistry::instance().setPluginFolder(QString()); }

    QuietSite site;
};

TEST_F(ModuleLoad, BothDirectoriesLoadWithTheirCountryCodes)
{
    // ProgIDs match without regard to case.
    EXPECT_TRUE(PluginHost::blnReversePluginValid("ClxDasOertliche.CLookUp"));
    EXPECT_TRUE(PluginHost::blnReversePluginValid("clxverizonweb.clookup"));

    PluginHost host(site);
    host.LoadReverseLookupPlugins();
    EXPECT_TRUE(site.errors.isEmpty()) << site.errors.join('\n').toStdString();
    ColReversePlugins& plugins = host.reversePlugins();
    // Indexes start at 1. On a wrong count, the site's log tells which module failed to load.
    ASSERT_EQ(plugins.Count(), 2) << site.log.join('\n').toStdString();
    EXPECT_EQ(plugins.Item(1)->ComKey(), "ClxDasOertliche.CLookUp");
    EXPECT_EQ(plugins.Item(1)->Countryname(), "Germany");
    EXPECT_EQ(plugins.Item(1)->CountryCode(), 49);
    EXPECT_EQ(plugins.Item(2)->ComKey(), "ClxVerizonWeb.CLookUp");
    EXPECT_EQ(plugins.Item(2)->CountryCode(), 1);
}

TEST_F(ModuleLoad, LoadedModulesLookUpThroughTheInterface)
{
    // One server answers both plug-ins: the German one posts to /Controller, and any other target
    // gets the US listing.
    server.setHandler([](const LocalHttpServer::Request& request) {
        if (request.target == "/Controller")
            return LocalHttpServer::Reply::text(200, "OK", "<a class=\"preview\">Hans Meier</a>");
        return LocalHttpServer::Reply::text(
            200, "OK", "<a src=sp\" target=\"_blank\" rel=\"nofollow\" >Jane Doe</a><br>1 A St<span id=\"zipVal0\"");
    });
    pointAt("ClxDasOertliche.CLookUp", server.url(""));
    pointAt("ClxVerizonWeb.CLookUp", server.url(""));
    PluginHost host(site);
    host.LoadReverseLookupPlugins();
    ColReversePlugins& plugins = host.reversePlugins();
    ASSERT_EQ(plugins.Count(), 2);

    QString number = "+49 30 1234", name, image, extra;
    EXPECT_TRUE(plugins.Item(1)->objPlugin()->ReverseLookup(number, name, image, extra));
    EXPECT_EQ(name, "Hans Meier");
    EXPECT_EQ(image, home.dataDir() + "germandir_userimage.bmp");

    number = "5551234567";
    EXPECT_TRUE(plugins.Item(2)->objPlugin()->ReverseLookup(number, name, image, extra));
    EXPECT_EQ(name, "Jane Doe");
    EXPECT_EQ(extra, "1 A St");
    EXPECT_EQ(number, "(555) 123-4567");
    EXPECT_EQ(image, home.dataDir() + "verizonweb_userimage.bmp");
}

// The modules link a copy of the common runtime of their own; in the program their boxes still wait in the program's
// one queue instead of coming up beside (or inside) the program's.
TEST_F(ModuleLoad, ModulesBoxesWaitInTheProgramsQueue)
{
    PluginHost host(site);
    host.LoadReverseLookupPlugins();
    ColReversePlugins& plugins = host.reversePlugins();
    ASSERT_EQ(plugins.Count(), 2);
    // Error report boxes are queued for this test only; the guard restores the previous mode even
    // if an assertion returns early.
    const basFuncs::ErrorReportBox before = basFuncs::GetErrorReportBox();
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Queued);
    const auto restore = qScopeGuard([&] { basFuncs::SetErrorReportBox(before); });
    std::vector<std::function<void()>> steps;
    // Queued steps are collected here instead of being posted to the event loop, so both boxes
    // stay waiting until the loop below runs them. The next guard puts back a zero-delay single
    // shot.
    BoxQueue::program().setLater([&](std::function<void()> step) { steps.push_back(std::move(step)); });
    const auto laterBack = qScopeGuard([] {
        BoxQueue::program().setLater([](std::function<void()> step) { QTimer::singleShot(0, std::move(step)); });
    });
    const ModalBoxWatch ownBoxes;

    plugins.Item(1)->objPlugin()->ShowAbout(nullptr);
    plugins.Item(2)->objPlugin()->ShowHelp(nullptr);
    EXPECT_EQ(ownBoxes.closed(), 0);
    EXPECT_EQ(BoxQueue::program().waiting(), 2u);
    // The seam is installed only now, so any box it captures came from a queued step. Steps run
    // front first, and a step that a running one adds is picked up by the same loop.
    MsgBoxSeam seam;
    while (!steps.empty()) {
        auto step = std::move(steps.front());
        steps.erase(steps.begin());
        step();
    }
    ASSERT_EQ(seam.shown().size(), 2);
    EXPECT_TRUE(seam.shown().at(0).request.prompt.startsWith("Reverse lookup of German numbers"));
    EXPECT_EQ(seam.shown().at(1).request.prompt, "Sorry, no help available...");
}

} // namespace

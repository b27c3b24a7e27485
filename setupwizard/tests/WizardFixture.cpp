/*
 * Gives each wizard test a fresh installation and simulated telephony lines, and drives the wizard
 * with real mouse clicks. SetUp runs the installer, points the class registry at the test plugins,
 * and sets two default lines and a host name. TearDown resets the simulated telephony, the control
 * module and the log flags, then closes the registry hives. setLines must come before the wizard
 * reads its lines. start builds a wizard from the fixture's lock and links, and finish clicks
 * through to the done page and waits up to five seconds for the wizard to unload.
 */
#include "setupwizard/tests/WizardFixture.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimTapi.h"
#include "setupwizard/basWizard.h"
#include "tapicontrol/TelwickModule.h"
#include "tools/installer/Installer.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

void WizardFixture::SetUp()
{
    Installer::Context context = Installer::defaultContext();
    // If the installer fails, the test stops and shows the installer's error text.
    ASSERT_TRUE(Installer::run(context)) << context.error.toStdString();
    ClassRegistry::instance().setPluginFolder(QStringLiteral(CALINDO_TEST_PLUGIN_DIR));
    setLines(wizardtest::twoLines());
    links.hostName = [] { return QStringLiteral("wizard-host"); };
    // A contact manager that is not there unless a test puts one.
    links.contactManagerPath = home.file(QStringLiteral("no-contact-manager"));
}

void WizardFixture::TearDown()
{
    SimTapi::instance().reset();
    QCoreApplication::processEvents();
    modTelwick::resetModule();
    basFuncs::logFlags() = {};
    registry::closeHives();
}

void WizardFixture::setLines(const QList<TestLine>& lines)
{
    SimDeviceConfig config;
    for (const TestLine& line : lines) {
        SimLineConfig simLine;
        simLine.name = line.name;
        // A line with no voice flag gets only the data-modem media mode, which the device page
        // leaves out.
        if (!line.voice)
            simLine.mediaModes = tapi::LINEMEDIAMODE_DATAMODEM;
        config.lines.append(simLine);
    }
    // The reset comes first, so the new configuration replaces earlier lines instead of adding to
    // them.
    SimTapi::instance().reset();
    SimTapi::instance().setConfig(config);
    // The control's state is the process's: a wizard started next initialises it afresh.
    modTelwick::resetModule();
}

std::unique_ptr<setupwizard::MainForm> WizardFixture::start(const QStringList& arguments)
{
    basWizard::StartContext context;
    context.lock = lock.get();
    context.links = links;
    // The arguments go into the context's copy of the links, so the fixture's own links are
    // unchanged for the next start.
    context.links.arguments = arguments;
    return basWizard::Main(context);
}

void WizardFixture::clickNext(setupwizard::MainForm& wizard)
{
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
}

void WizardFixture::clickBack(setupwizard::MainForm& wizard)
{
    QTest::mouseClick(wizard.btnBack, Qt::LeftButton);
}

void WizardFixture::chooseMode(setupwizard::MainForm& wizard, int mode)
{
    // One Next from the welcome page reaches the mode page; starting on any other page fails the
    // assert.
    if (wizard.CurrentPage() == 0)
        clickNext(wizard);
    ASSERT_EQ(wizard.CurrentPage(), 1);
    // The click lands near the option's left edge at half its height, where its indicator is
    // drawn, not at the widget's centre.
    QTest::mouseClick(wizard.optMode[mode], Qt::LeftButton, {}, QPoint(4, wizard.optMode[mode]->height() / 2));
    ASSERT_TRUE(wizard.optMode[mode]->isChecked());
}

void WizardFixture::nextTo(setupwizard::MainForm& wizard, int page)
{
    // At most ten clicks; stops early once the wizard unloads, and the assert then reports the
    // page it stopped on.
    for (int step = 0; step < 10 && wizard.CurrentPage() != page && !wizard.isUnloaded(); ++step)
        clickNext(wizard);
    ASSERT_EQ(wizard.CurrentPage(), page);
}

void WizardFixture::finish(setupwizard::MainForm& wizard)
{
    nextTo(wizard, setupwizard::MainForm::kDonePage);
    clickNext(wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isUnloaded(); }, 5000));
}

void WizardFixture::registerChosenPlugin()
{
    const QString section = QStringLiteral("ConnectionPlugins\\CalindoTest.Connection");
    basCalindo::SaveRegSetting(section, "InterfaceVersion", "1");
    basCalindo::SaveRegSetting(section, "Name", "Test calls");
    basCalindo::SaveRegSetting(section, "Enabled", "1");
}

QStringList WizardFixture::boxTexts() const
{
    QStringList texts;
    for (const MsgBoxSeam::Record& record : boxes.shown())
        texts << record.request.prompt;
    return texts;
}

QString WizardFixture::settingsExport()
{
    return registry::exportText(registry::HKEY_CURRENT_USER, basCalindo::kProductKey);
}

QString WizardFixture::setting(const QString& section, const QString& name)
{
    // A null default marks an absent key, so "<missing>" and an empty value can be told apart.
    const QVariant value = basCalindo::GetRegSetting(section, name, QVariant());
    return value.isNull() ? QStringLiteral("<missing>") : value.toString();
}

QString WizardFixture::protocolLog() const
{
    QFile file(basFuncs::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

namespace wizardtest {

QList<TestLine> twoLines()
{
    return {{QStringLiteral("ISDN Line 1")}, {QStringLiteral("ISDN Line 2")}};
}

} // namespace wizardtest

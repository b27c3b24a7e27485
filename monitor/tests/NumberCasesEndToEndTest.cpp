// The installed program running offscreen: a caller's number offered on the simulated line is stored as it came
// (cut only to its column) and compared whole.

#include "common/Settings.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using basCalindo::SaveRegSetting;

namespace {

constexpr int kWaitMs = 30000;

class NumberCasesEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run = std::make_unique<MonitorRun>(home.path());
        run->env.insert("CALINDO_POPUP_TRACE", "1");
        ASSERT_EQ(run->installMonitoring({firstLine}), "");
    }

    TempHome home;
    std::unique_ptr<MonitorRun> run;
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
};

// A digit of another script is part of the caller's number: the call is stored with it and named after nobody
// whose number lacks it. An escape sequence's digits are not.
TEST_F(NumberCasesEndToEnd, ACallersNumberIsStoredAndComparedAsItCame)
{
    SaveRegSetting("Options", "DataSource", "1");
    SaveRegSetting("Options", "CountryCode", "49");
    ASSERT_TRUE(sqlColumn(home.dataDir() + "contacts.mdb",
                          "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES "
                          "('e1', 'Erika', 'Mustermann', '030 1234567')")
                    .isEmpty());
    ASSERT_EQ(run->startMonitor(firstLine), "");
    const QString data = home.dataDir() + "data.mdb";
    // Nobody's number in Arabic-Indic digits; Erika's with more digits after dashes, cut only where it is stored; one
    // with an escape sequence after it; and Erika's with one Arabic-Indic digit more.
    const QString dashed = QStringLiteral("0301234567") + QString(60, QLatin1Char('-')) + QStringLiteral("99");
    const QStringList callers{QString::fromUtf16(u"\u0660\u0664\u0660\u0667\u0666\u0665\u0664\u0663\u0662\u0661"),
                              dashed, QStringLiteral("0302222222\x1b[31m"), QString::fromUtf16(u"0301234567\u0660")};
    const QStringList stored{callers[0] + QLatin1Char('|'), dashed.left(fieldsize::kNumber) + QLatin1Char('|'),
                             QStringLiteral("0302222222|"), callers[3] + QLatin1Char('|')};
    QByteArray trace;
    for (const QString& caller : callers) {
        const qsizetype shown = trace.count("calindo: popup shown\t");
        const QString call = run->tapisim({"offer", "--line", "0", "--from", caller, "--to", "5551"});
        ASSERT_FALSE(call.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                trace += run->monitor.readAllStandardError();
                return trace.count("calindo: popup shown\t") > shown;
            },
            kWaitMs))
            << trace.constData();
        run->tapisim({"idle", "--call", call});
    }
    EXPECT_EQ(sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls ORDER BY CallID"), stored);
}

} // namespace

// The installed program running offscreen, fed the shared table of number cases: each row's card alone in the
// contact database, or alone in the address book read directly, its caller offered on the simulated line under
// the row's country code, and the call stored with the card's number and name when the row names it, with the
// caller's number and no name when not.

#include "common/Settings.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/NumberCases.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using basCalindo::SaveRegSetting;

namespace {

constexpr int kWaitMs = 30000;

// The stored call a row comes to, as "CallerID|CallerName": the card's number and name, or the caller's number
// as it is stored (blanks around it trimmed, cut to its column) and no name.
QString expectedCall(const NumberCase& c)
{
    if (c.named)
        return QString::fromUtf8(c.card) + QStringLiteral("|Anna Smith");
    QString caller = QString::fromUtf8(c.caller);
    caller.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return caller.trimmed().left(fieldsize::kNumber) + QLatin1Char('|');
}

class NumberCasesEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run = std::make_unique<MonitorRun>(home.path());
        run->env.insert("CALINDO_POPUP_TRACE", "1");
        ASSERT_EQ(run->installMonitoring({firstLine}), "");
    }

    // Offers each row's caller in turn after `putCard` has made its card the only one, under the row's country
    // code, and waits until its popup is shown (the lookup has had its turn and the call's row holds what it
    // found). Each row's stored call is checked against what the row says.
    void offerEachRow(const std::function<void(const NumberCase&)>& putCard)
    {
        ASSERT_EQ(run->startMonitor(firstLine), "");
        const QString data = home.dataDir() + "data.mdb";
        QByteArray trace;
        for (const NumberCase& c : numberCases()) {
            SCOPED_TRACE(c.name);
            SaveRegSetting("Options", "CountryCode", c.home ? QString::number(c.home) : QString());
            putCard(c);
            const qsizetype shown = trace.count("calindo: popup shown\t");
            const QString call =
                run->tapisim({"offer", "--line", "0", "--from", QString::fromUtf8(c.caller), "--to", "5551"});
            ASSERT_FALSE(call.isEmpty());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    trace += run->monitor.readAllStandardError();
                    return trace.count("calindo: popup shown\t") > shown;
                },
                kWaitMs))
                << trace.constData();
            run->tapisim({"idle", "--call", call});
            const QList<QVariantList> last = sqlRows(
                data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls ORDER BY CallID DESC LIMIT 1");
            ASSERT_EQ(last.size(), 1);
            EXPECT_EQ(last[0].value(0).toString(), expectedCall(c));
        }
        EXPECT_EQ(run->monitor.state(), QProcess::Running);
    }

    TempHome home;
    std::unique_ptr<MonitorRun> run;
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
};

TEST_F(NumberCasesEndToEnd, TheContactDatabaseNamesACallerOnlyByTheSameNumber)
{
    SaveRegSetting("Options", "DataSource", "1");
    const QString contacts = home.dataDir() + "contacts.mdb";
    offerEachRow([&](const NumberCase& c) {
        QString error;
        sqlRows(contacts, "DELETE FROM Contacts", &error, "QSQLITE_BUSY_TIMEOUT=2000");
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        sqlRows(contacts,
                "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) VALUES ('c', 'Anna', 'Smith', ?)",
                &error, "QSQLITE_BUSY_TIMEOUT=2000", {QString::fromUtf8(c.card)});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    });
}

// Read directly: the buffer is filled once, when monitoring starts, so a card written for each row is read only
// from the folder. (The buffer is held to the same table by the lookup tests.)
TEST_F(NumberCasesEndToEnd, TheAddressBookReadDirectlyNamesACallerOnlyByTheSameNumber)
{
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Outlook", "BufferContacts", "0");
    const QString cards = home.path() + "/pim/contacts/";
    ASSERT_TRUE(QDir().mkpath(cards));
    offerEachRow([&](const NumberCase& c) {
        // A file of its own for each row's card: the one before goes.
        for (const QString& old : QDir(cards).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(cards + old));
        QFile card(cards + c.name + ".vcf");
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card\r\nFN:Anna Smith\r\nTEL;TYPE=home:") + c.card +
                   "\r\nEND:VCARD\r\n");
    });
}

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
    QStringList callers{QString::fromUtf16(u"\u0660\u0664\u0660\u0667\u0666\u0665\u0664\u0663\u0662\u0661"), dashed,
                        QStringLiteral("0302222222\x1b[31m")};
    QStringList stored{callers[0] + QLatin1Char('|'), dashed.left(fieldsize::kNumber) + QLatin1Char('|'),
                       QStringLiteral("0302222222|")};
    if (kLookupsReadTheWholeText) {
        callers << QString::fromUtf16(u"0301234567\u0660");
        stored << callers.last() + QLatin1Char('|');
    }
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

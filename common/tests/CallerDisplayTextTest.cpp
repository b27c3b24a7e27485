#include "common/CallerDisplayText.h"

#include "testsupport/BidiOrder.h"

#include <gtest/gtest.h>

namespace {

QString withoutIsolates(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

} // namespace

TEST(CallerDisplayText, ANamesDirectionControlsNeverTurnTheNumber)
{
    const QString number = QStringLiteral("0301234560");
    const QString names[] = {
        QStringLiteral("Bank"),
        // A right-to-left override left open at the end of the name.
        QString::fromUtf16(u"Bank \u202e"),
        // The same after a pop of an isolate, which would end one put around the name.
        QString::fromUtf16(u"Bank \u2069\u202e"),
        QString::fromUtf16(u"\u2067Bank \u202e"),
        // A right-to-left name.
        QString::fromUtf16(u"\u05d1\u05e0\u05e7"),
    };
    for (const QString& name : names) {
        const QString shown = basSingle::CallerDisplayText(number, name);
        EXPECT_TRUE(testsupport::readsLeftToRight(shown, number)) << shown.toStdString();
        // Apart from the isolates, the name and the number as ever.
        EXPECT_EQ(withoutIsolates(shown), withoutIsolates(name) + QStringLiteral(" (") + number + QLatin1Char(')'));
    }
    // The number's own controls stay inside it too.
    const QString shown = basSingle::CallerDisplayText(QString::fromUtf16(u"0301\u202e"), QStringLiteral("Ann"));
    EXPECT_TRUE(shown.endsWith(QString::fromUtf16(u"\u2069)"))) << shown.toStdString();
}

TEST(CallerDisplayText, ANameWithoutANumberKeepsItsDirectionControlsToItself)
{
    const QString name = QString::fromUtf16(u"Bank \u202e");
    const QString shown = basSingle::CallerDisplayText(QString(), name);
    // The text that follows it in a log line or a tip reads as written.
    const QString line = shown + QStringLiteral(" called 0301234560");
    EXPECT_TRUE(testsupport::readsLeftToRight(line, QStringLiteral(" called 0301234560"))) << line.toStdString();
    EXPECT_EQ(withoutIsolates(shown), name);
}

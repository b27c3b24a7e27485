/*
 * Checks the conversions between program values and stored database values. Dates go out as ISO
 * text without a zone and come back from the T or space form, with or without milliseconds, or
 * from a bare date at midnight. Booleans go out as 1 and 0 and read back true for any non-zero
 * number or numeric text. daysBetween gives fractional days.
 */
#include "platform/db/DbValues.h"

#include <gtest/gtest.h>

TEST(DbValues, DatesAreLocalIsoText)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(db::toDbDate(when).toString(), "2024-03-05T07:08:09");
    EXPECT_TRUE(db::toDbDate(QDateTime()).isNull());

    struct Case
    {
        QVariant stored;
        QDateTime expected;
    };
    // Null, empty and unreadable text all read back as a null date rather than failing.
    const Case cases[] = {
        {"2024-03-05T07:08:09", when},
        {"2024-03-05 07:08:09", when},
        {"2024-03-05 07:08:09.250", when.addMSecs(250)},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {QVariant(), QDateTime()},
        {"", QDateTime()},
        {"not a date", QDateTime()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::fromDbDate(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(DbValues, BooleansAreZeroAndOneAndAnyNonZeroReadsTrue)
{
    EXPECT_EQ(db::toDbBool(true).toInt(), 1);
    EXPECT_EQ(db::toDbBool(false).toInt(), 0);
    EXPECT_TRUE(db::fromDbBool(-1));
    EXPECT_TRUE(db::fromDbBool(2));
    EXPECT_TRUE(db::fromDbBool("1"));
    EXPECT_FALSE(db::fromDbBool(0));
    EXPECT_FALSE(db::fromDbBool("0"));
    EXPECT_FALSE(db::fromDbBool(QVariant()));
}

TEST(DbValues, DaysBetween)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    EXPECT_DOUBLE_EQ(db::daysBetween(start, start.addSecs(12 * 3600)), 0.5);
    EXPECT_DOUBLE_EQ(db::daysBetween(start, start.addDays(2)), 2.0);
}

#include "GridTestTable.h"
#include "platform/db/DbError.h"
#include "platform/grid/GridModel.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>

using grid::SortKey;

TEST(SqlRowSource, PagesFollowTheOrderAndGroupsCountTheirRows)
{
    GridTestTable table;
    table.fill(10, 3);
    auto source = table.source();
    source->setOrder({SortKey{"day", Qt::DescendingOrder}}, {SortKey{"id", Qt::AscendingOrder}});
    EXPECT_EQ(source->rowCount(), 10);

    const QList<grid::GroupSpan> spans = source->groups();
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans.at(0).values.at(0).toString(), "2026-01-03");
    EXPECT_EQ(spans.at(0).count + spans.at(1).count + spans.at(2).count, 10);

    // Paging walks the groups in order, each group's rows by id.
    QList<int> ids;
    for (qint64 offset = 0; offset < 10; offset += 4)
        for (const QVariantList& row : source->rows(offset, 4))
            ids << row.at(0).toInt();
    EXPECT_EQ(ids, QList<int>({2, 5, 8, 1, 4, 7, 10, 3, 6, 9}));
}

TEST(SqlRowSource, FilterValuesAreBoundAndUnknownFieldsRefused)
{
    GridTestTable table;
    table.fill(5);
    table.conn->executeCommand("UPDATE T SET name='O''Brien' WHERE id=3");
    auto source = table.source("name LIKE ?", {"%'B%"});
    EXPECT_EQ(source->rowCount(), 1);
    EXPECT_FALSE(source->statements().join(' ').contains("Brien"));
    EXPECT_THROW(source->setOrder({}, {SortKey{"name; DROP TABLE T", Qt::AscendingOrder}}), db::DbError);
    EXPECT_EQ(table.conn->tables(), QStringList({"T"}));
}

TEST(SqlRowSource, PositionsOfKeysInTheCurrentOrder)
{
    GridTestTable table;
    table.fill(6);
    auto source = table.source();
    source->setOrder({}, {SortKey{"id", Qt::DescendingOrder}});
    const auto positions = source->positionsOf({"6", "1", "99"});
    EXPECT_EQ(positions.size(), 2);
    EXPECT_EQ(positions.value("6"), 0);
    EXPECT_EQ(positions.value("1"), 5);
}

// Letters typed in a date column are compared with the dates as the grid shows them, which SQL writes itself: the
// same text for every kind of value, in languages with names of months, a 12-hour clock, marks before the hour and
// digits of their own.
TEST(SqlRowSource, DatesReadInSqlAsTheGridShowsThem)
{
    GridTestTable table;
    const QStringList values = {"2026-01-05T08:04:09", "2026-12-25 23:59:00", "2026-07-01T00:00:00", "2026-03-09T12:30",
                                "2026-02-28",          "not a date",          "2026-13-01",          ""};
    int id = 0;
    for (const QString& v : values)
        table.conn->executeCommand("INSERT INTO T (id, day) VALUES (?, ?)", {++id, v});
    table.conn->executeCommand("INSERT INTO T (id, day) VALUES (?, NULL)", {++id});
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German), QLocale(QLocale::Korean), QLocale(QLocale::Arabic)}) {
        QLocale::setDefault(locale);
        for (const grid::ColumnType type :
             {grid::ColumnType::Date, grid::ColumnType::DateTime, grid::ColumnType::Time}) {
            // All of the text, and the first characters as type-ahead writes them for a word of that length.
            for (const int needed : {1 << 20, 1, 4, 9}) {
                db::Recordset rs = table.conn->execute(
                    "SELECT day, " + grid::SqlRowSource::shownDateExpr(type, "day", needed) + " FROM T ORDER BY id");
                for (; !rs.eof(); rs.moveNext())
                    EXPECT_EQ(rs.value(1).toString().left(needed),
                              grid::GridModel::formatValue(type, rs.value(0)).left(needed))
                        << qPrintable(locale.name()) << " " << int(type) << " " << needed << " "
                        << qPrintable(rs.value(0).toString());
            }
        }
    }
    QLocale::setDefault(before);
}

// The position found counts the rows before the match in the order shown, Null names included (first going up,
// last going down), from the row given on and round to the first: in one pass over the rows, and walking an index
// on the names in the order shown.
TEST(SqlRowSource, FindsTheNextMatchAndItsPositionAroundNulls)
{
    GridTestTable table;
    table.fill(8);
    table.conn->executeCommand("UPDATE T SET name = CASE id WHEN 1 THEN NULL WHEN 2 THEN 'b2' WHEN 3 THEN 'B3' "
                               "WHEN 4 THEN 'a4' WHEN 5 THEN NULL WHEN 6 THEN '' WHEN 7 THEN 'c7' ELSE 'b8' END");
    auto source = table.source();
    struct Case
    {
        Qt::SortOrder order;
        QString typed;
        QVariant from;
        bool skip;
        qint64 position;
    };
    // Going up: 1, 5 (Null), 6 (''), 3 B3, 4 a4, 2 b2, 8 b8, 7 c7 (capitals before small letters in SQL's own
    // order); going down: 7, 8, 2, 4, 3, 6, 5, 1.
    const Case cases[] = {
        {Qt::AscendingOrder, "b", {}, false, 3},   {Qt::AscendingOrder, "B", 3, true, 5},
        {Qt::AscendingOrder, "b", 8, true, 3},     {Qt::AscendingOrder, "b8", 5, false, 6},
        {Qt::AscendingOrder, "x", {}, false, -1},  {Qt::DescendingOrder, "b", 7, true, 1},
        {Qt::DescendingOrder, "a", 1, true, 3},    {Qt::DescendingOrder, "c", 1, false, 0},
        {Qt::DescendingOrder, "b", 99, false, -1}, {Qt::AscendingOrder, "c", 7, true, 7},
    };
    for (const bool indexed : {false, true}) {
        if (indexed)
            table.conn->executeCommand("CREATE INDEX TByName ON T (name)");
        const qsizetype statements = source->statements().size();
        for (const Case& c : cases) {
            source->setOrder({}, {SortKey{"name", c.order}});
            grid::TextSearch search;
            search.field = "name";
            search.text = c.typed;
            search.fromKey = c.from;
            search.skipFrom = c.skip;
            const qint64 found = source->findText(search);
            EXPECT_EQ(found, c.position) << (c.order == Qt::AscendingOrder ? "up " : "down ") << qPrintable(c.typed)
                                         << " from " << qPrintable(c.from.toString());
            // The pages around the row found are read from it, and hold what counting off the rows gives: across it,
            // all of them, and only those before or after it.
            auto counted = table.source();
            counted->setOrder({}, {SortKey{"name", c.order}});
            if (found < 0)
                continue;
            const QList<QPair<qint64, int>> pages = {
                {std::max<qint64>(0, found - 2), 5}, {0, 8}, {0, int(found)}, {found + 1, 3}};
            for (const auto& [offset, count] : pages)
                EXPECT_EQ(source->rows(offset, count), counted->rows(offset, count))
                    << qPrintable(c.typed) << " " << offset << " " << count;
        }
        // With the index the search walks the names in order instead of sorting every match.
        EXPECT_EQ(source->statements().mid(statements).join(' ').contains("ORDER BY (NOT"), !indexed);
    }
}

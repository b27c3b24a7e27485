#include "GridTestTable.h"
#include "platform/db/DbError.h"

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

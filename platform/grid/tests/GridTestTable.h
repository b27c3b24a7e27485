/*
 * Sets up a fresh SQLite table T in a temporary directory and builds grid row sources over it, so
 * tests can check what the grid reads and what reaches SQL. The constructor creates an empty file,
 * opens the connection on it and creates T. fill() adds rows, and source() and localeSource() wrap
 * T in a SqlRowSource keyed by id. All of them share one connection, which tests may also use
 * directly.
 */
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/TextFunctions.h"
#include "platform/grid/SqlRowSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A small table of calls-like rows in a fresh SQLite file: id, name, day (ISO date), flag.
class GridTestTable
{
public:
    GridTestTable()
    {
        const QString file = m_dir.filePath(QStringLiteral("grid.db"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        conn->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
        conn->executeCommand(
            QStringLiteral("CREATE TABLE T (id INTEGER PRIMARY KEY, name TEXT, day TEXT, flag INTEGER)"));
    }

    // Rows id 1..n: names "n<id>", days cycling over `days` dates from 2026-01-01, flag = id % 2.
    void fill(int n, int days = 3)
    {
        // Example fill(4, 3): ids 1..4 get names n000001..n000004, days 2026-01-02, 01-03, 01-01,
        // 01-02 (i % 3 added to the first day) and flags 1, 0, 1, 0; the six-digit padding keeps
        // name order equal to id order.
        conn->executeCommand(
            QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                           "INSERT INTO T SELECT i, printf('n%06d', i), date('2026-01-01', '+' || (i % ?) || ' days'), "
                           "i % 2 FROM c"),
            {n, days});
    }

    std::shared_ptr<grid::SqlRowSource> source(const QString& where = QString(), const QVariantList& values = {})
    {
        // Each field reads its own column; orderBy and shown are left empty, so sorting, grouping
        // and type-ahead use the column itself.
        return std::make_shared<grid::SqlRowSource>(
            conn, QStringLiteral("T"),
            QList<grid::SqlRowSource::Field>{{QStringLiteral("id"), QStringLiteral("id"), {}},
                                             {QStringLiteral("name"), QStringLiteral("name"), {}},
                                             {QStringLiteral("day"), QStringLiteral("day"), {}},
                                             {QStringLiteral("flag"), QStringLiteral("flag"), {}}},
            QStringLiteral("id"), where, values);
    }

    // The same rows with names in the order of the user's language (and Unicode's for the C locale).
    std::shared_ptr<grid::SqlRowSource> localeSource()
    {
        // The collation is registered before the source is built, because the name field's orderBy
        // names it.
        db::registerLocaleCollation(*conn);
        return std::make_shared<grid::SqlRowSource>(
            conn, QStringLiteral("T"),
            QList<grid::SqlRowSource::Field>{{QStringLiteral("id"), QStringLiteral("id"), {}},
                                             {QStringLiteral("name"), QStringLiteral("name"),
                                              QStringLiteral("name COLLATE ") + QLatin1String(db::kLocaleCollation)},
                                             {QStringLiteral("day"), QStringLiteral("day"), {}},
                                             {QStringLiteral("flag"), QStringLiteral("flag"), {}}},
            QStringLiteral("id"));
    }

    // Members are destroyed in reverse order, so this object's reference to the connection is
    // released before the directory and its file are removed.
    QTemporaryDir m_dir;
    std::shared_ptr<db::Connection> conn = db::Connection::create();
};

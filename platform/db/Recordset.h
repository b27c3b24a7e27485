#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace db {

// The rows of one query, read in full when it runs (a static cursor): a current row, fields by name
// (without regard to case) or position, Null as a null QVariant, and long binary data read in pieces.
class Recordset
{
public:
    Recordset() = default;
    Recordset(QStringList fieldNames, QList<QVariantList> rows);

    bool isOpen() const { return m_open; }
    void close();

    bool eof() const { return m_row >= m_rows.size(); }
    qsizetype recordCount() const { return m_rows.size(); }
    void moveNext();
    void moveFirst();

    QStringList fieldNames() const { return m_names; }
    bool hasField(const QString& name) const;
    // The value on the current row; DbError for an unknown field or when there is no current row.
    QVariant value(const QString& name) const;
    QVariant value(int index) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }

    // The next piece of at most size bytes of a field on the current row, an empty (null) array once
    // everything was read. Moving to another row starts every field again.
    QByteArray getChunk(const QString& name, int size);

private:
    int indexOf(const QString& name) const;

    QStringList m_names;
    QList<QVariantList> m_rows;
    qsizetype m_row = 0;
    bool m_open = false;
    QHash<int, qsizetype> m_chunkOffsets;
};

} // namespace db

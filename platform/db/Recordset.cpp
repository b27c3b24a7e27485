/*
 * Holds a query's rows in memory with a current row index and a read offset per field for
 * getChunk. Moving to another row or closing clears those offsets, so chunked reads begin again.
 * Errors are thrown as DbError.
 */
#include "platform/db/Recordset.h"

#include "platform/db/DbError.h"

namespace db {

// A recordset built from rows starts open on its first row; a default-constructed one stays closed
// and empty.
Recordset::Recordset(QStringList fieldNames, QList<QVariantList> rows)
    : m_names(std::move(fieldNames)), m_rows(std::move(rows)), m_open(true)
{
}

void Recordset::close()
{
    m_open = false;
    m_rows.clear();
    m_row = 0;
    m_chunkOffsets.clear();
}

void Recordset::moveNext()
{
    // Moving on from the last row reaches eof; a further move throws.
    if (eof())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    ++m_row;
    m_chunkOffsets.clear();
}

void Recordset::moveFirst()
{
    m_row = 0;
    m_chunkOffsets.clear();
}

int Recordset::indexOf(const QString& name) const
{
    // With duplicate names the first match wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Recordset::hasField(const QString& name) const
{
    return indexOf(name) >= 0;
}

QVariant Recordset::value(const QString& name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw DbError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name "
                                     "or ordinal: %1")
                          .arg(name));
    return value(index);
}

QVariant Recordset::value(int index) const
{
    // A closed recordset has no rows, so eof would also hold; checking for closed first reports
    // the real cause.
    if (!m_open)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."));
    if (index < 0 || index >= m_names.size())
        throw DbError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name "
                                     "or ordinal: %1")
                          .arg(index));
    if (eof())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return m_rows.at(m_row).at(index);
}

QByteArray Recordset::getChunk(const QString& name, int size)
{
    const QVariant v = value(name);
    if (v.isNull() || size <= 0)
        return QByteArray();
    // Text is chunked by its UTF-8 bytes, not by characters.
    const QByteArray all = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    const int index = indexOf(name);
    // For a 10-byte field read in pieces of 4, the offsets go 0, 4, 8, giving 4, 4 and 2 bytes,
    // then an empty array.
    const qsizetype offset = m_chunkOffsets.value(index, 0);
    if (offset >= all.size())
        return QByteArray();
    const QByteArray piece = all.mid(offset, size);
    m_chunkOffsets[index] = offset + piece.size();
    return piece;
}

} // namespace db

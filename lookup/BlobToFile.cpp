/*
 * Copies one column of the current record into a file. The file is deleted and recreated, then
 * chunks of 10000 bytes are read until a chunk is empty or shorter than that; only bytes whose
 * write fully succeeded are counted, and a DbError ends the reading quietly.
 */
#include "lookup/BlobToFile.h"

#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <QFile>

namespace basApis {

bool BlobToFile(db::Recordset& record, const QString& column, const QString& path)
{
    constexpr int kChunk = 10000;
    QFile::remove(path);
    QFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qint64 total = 0;
    try {
        for (;;) {
            const QByteArray piece = record.getChunk(column, kChunk);
            if (piece.isEmpty())
                break;
            // A failed open or a short write drops that chunk from the count, and the reading goes
            // on.
            if (opened && file.write(piece) == piece.size())
                total += piece.size();
            if (piece.size() < kChunk)
                break;
        }
    } catch (const db::DbError&) {
        // A missing column or a closed record leaves what was written so far.
    }
    file.close();
    return total > 0;
}

} // namespace basApis

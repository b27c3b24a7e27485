#include "callwindows/ContactPicture.h"

#include "common/FileSystem.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace callwindows {

namespace {

QString dataSetting(const char* name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), QLatin1String(name), QString()).toString();
}

bool ensureOpen(db::Connection& conn)
{
    if (conn.isOpen())
        return true;
    try {
        conn.open(dataSetting("ConnectString"));
    } catch (const db::DbError&) {
        return false;
    }
    return conn.isOpen();
}

// Drawn once: every popup shows the same, and antialiased painting of it cost a noticeable part of a popup's
// construction on the call road.
QImage drawDefaultCallerFrame()
{
    QImage frame(82, 102, QImage::Format_RGB32);
    frame.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    painter.drawRect(QRectF(1, 1, 80, 100));
    return frame;
}

// The grey person, for the picture's own place inside the frame (790 x 855 twips of the frame's 915 x 1080).
QImage drawDefaultCallerPicture()
{
    QImage picture(79, 85, QImage::Format_RGB32);
    picture.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xa0, 0xa0, 0xa0));
    painter.drawEllipse(QRectF(22.5, 11, 34, 38));
    QPainterPath body;
    body.moveTo(6, 85);
    body.cubicTo(8, 50, 71, 50, 73, 85);
    body.closeSubpath();
    painter.drawPath(body);
    return picture;
}

} // namespace

QPixmap DefaultCallerFrame()
{
    // An image, not a pixmap, is kept: it needs no application object when the program ends.
    static const QImage frame = drawDefaultCallerFrame();
    return QPixmap::fromImage(frame);
}

QPixmap DefaultCallerPicture()
{
    static const QImage picture = drawDefaultCallerPicture();
    return QPixmap::fromImage(picture);
}

QString ContactPictureFile(db::Connection& contactConn, const QString& sGuid)
{
    const QString picture = dataSetting("Picture");
    if (picture.isEmpty() || sGuid.isEmpty())
        return QString();
    try {
        if (!ensureOpen(contactConn))
            return QString();
        const QString table = dataSetting("DBTable");
        const QString column = contactConn.checkedColumn(table, picture);
        const QString keyColumn = dataSetting("PrimKey");
        // The row the call windows found the contact by: a picture of another contact is never shown for it.
        const std::optional<QVariant> stored = StoredContactKey(contactConn, table, keyColumn, sGuid);
        if (!stored)
            return QString();
        const db::Recordset rs = contactConn.execute(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3=? AND %1 IS NOT NULL")
                .arg(column, contactConn.checkedTable(table), contactConn.checkedColumn(table, keyColumn)),
            {*stored});
        if (!rs.isOpen() || rs.eof())
            return QString();
        const QByteArray bytes = rs.value(0).toByteArray();
        if (bytes.isEmpty())
            return QString();
        const QString file = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
        return m_FileSystem::WriteBinaryFile(file, bytes) ? file : QString();
    } catch (const db::DbError&) {
        return QString();
    }
}

ContactRow ContactExists(CallWindowsHost& host, db::Connection& contactConn, const QString& sGuid)
{
    if (sGuid.isEmpty())
        return ContactRow::NotAsked;
    // Another program may have rebuilt the table since the connection was opened: opened anew, the connection reads
    // the table's columns again when they changed.
    try {
        contactConn.close();
    } catch (const db::DbError&) {
    }
    if (!ensureOpen(contactConn))
        return ContactRow::NotAsked;
    return AskContactRow(host, contactConn, sGuid);
}

} // namespace callwindows

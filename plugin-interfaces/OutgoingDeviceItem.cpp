/*
 * Keeps the id and name given at creation; neither can be changed later.
 */
#include "plugin-interfaces/OutgoingDeviceItem.h"

OutgoingDeviceItem::OutgoingDeviceItem(qint32 id, const QString& name, QObject* parent)
    : QObject(parent), m_id(id), m_name(name)
{
}

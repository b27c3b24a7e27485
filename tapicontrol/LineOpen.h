#pragma once

#include <QtGlobal>

class QTimer;

// Opening and closing lines, and the per-line settings that go with it.
namespace modTelwick {

void TapiLineOpen(qint32 device, qint32 mediaMode, qint32 callPrivilege, qint32 flags, qint32 ignoreEvents,
                  QTimer* muteTimer);
void TapiLineClose(qint32 device);
void TapiLineOpenAll(qint32 mediaMode, qint32 callPrivilege, qint32 flags, qint32 ignoreEvents, QTimer* muteTimer);
qint32 isLineOpen(qint32 device);
void setEventLog(qint32 device, qint32 events);
void TapiLineSetCallPrivilege(qint32 device, qint32 callHandle, qint32 callPrivilege);

} // namespace modTelwick

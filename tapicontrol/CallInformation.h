#pragma once

#include <QString>
#include <QtGlobal>

// Questions about one call or one line's calls.
namespace modTelwick {

// CallInfoItem: the selector of getCallRelevantInfos.
QString getCallRelevantInfos(qint32 device, qint32 callHandle, qint32 item);
qint32 getActiveCallFeatures(qint32 device, qint32 callHandle);
// AdvancedFeatureItem: the selector of getAdvancedFeatures.
qint32 getAdvancedFeatures(qint32 device, qint32 addressId, qint32 item);
qint32 getNewCalls(qint32 device);
void getForwardStatus(qint32 device, qint32 addressId, QString& destAddress, qint32& forwardMode);

} // namespace modTelwick

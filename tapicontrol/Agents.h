#pragma once

#include <QString>
#include <QtGlobal>

// The call-centre agent functions: log-in by switch type, agent state, and the agent's state and capabilities
// read back. The read members wait for TAPI's reply (at most agentStatusWaitMs) so that the host gets the
// value as their result.
namespace modTelwick {

void ACDagentInit(qint32 device, qint32 addressId, qint32 acdTsp, qint32 param1, const QString& param3);
void ACDsetAgentState(qint32 device, qint32 addressId, qint32 agentState, qint32 nextAgentState);
qint32 ACDgetAgentState(qint32 device);
qint32 ACDgetAgentStates(qint32 device, qint32 addressId);
qint32 ACDgetNextAgentStates(qint32 device, qint32 addressId);
qint32 ACDgetAgentFeatures(qint32 device, qint32 addressId);
qint32 ACDgetStatusMessages(qint32 device, qint32 addressId);

} // namespace modTelwick

#pragma once

// What became of a Reject, wherever it was asked for: a popup on this PC, or a client's `rejectcall`. A call is
// rejected only while it rings: once it has been answered, a Reject would cut the conversation off.
enum class RejectOutcome
{
    // The line answers and drops the call, or its reporter was asked to reject it.
    Rejected,
    // No such call is in progress: it has ended or is being rejected already, or it was never reported.
    NotInProgress,
    // The call has been answered: it goes on as it is.
    Answered,
    // Its line or its reporter cannot reject it (an outgoing call never can).
    CannotReject,
};

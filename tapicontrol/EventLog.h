#pragma once

#include "tapicontrol/EventLogEntry.h"
#include "tapicontrol/TelwickEvents.h"

#include <QString>
#include <QtGlobal>

struct TelwickOutputs;

// The control's own outputs: the event log, the developer trace and the texts of the IP event transport.
namespace modTelwick {

// A log or trace file name as the host set it; a relative name lies in the data folder.
QString outputFilePath(const QString& fileName);

// The line of an entry: every column followed by ";", then CR LF.
QString eventLogLine(const EventLogEntry& entry);
// Appends one entry (column 0 set to now) to the file as one UTF-8 line; a file that cannot be written is
// reported as EVLOG_ERROR_WRITE_FILE with the operation name "writeLogFile".
void writeLogFile(EventLogEntry entry, const QString& fileName);
// Appends the text as a line followed by an empty line; every failure is ignored.
void writeTraceLine(const QString& text, const QString& fileName);

// The IP text of an event with the values the device's record holds now; empty for an event the transport
// does not carry.
QString ipEventText(TelwickEvent event, qint32 device);

// Points the control's outputs at the writers above and at the IP transport.
void installOutputs(TelwickOutputs& outputs);

} // namespace modTelwick

#pragma once

#include <QString>

// Lines of the IP conferencing and H.323 providers carry no calls worth showing; the names are compared
// with case, as the providers spell them.
inline bool isSkippedLineName(const QString& name)
{
    return name.startsWith(QLatin1String("IPCONF")) || name.startsWith(QLatin1String("H323"));
}

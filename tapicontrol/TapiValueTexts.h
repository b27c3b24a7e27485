#pragma once

#include <QString>

namespace modTelwick {

// The names of the constants of one TAPI constant set (TapiValueType 1 to 30) whose bits are set in the value,
// each as "<PREFIX_SUFFIX>", one after the other; empty for an unknown set or a value without named bits.
QString getStrFromValue(qint32 type, qint32 value);

} // namespace modTelwick

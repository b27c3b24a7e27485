#pragma once

#include <QString>

namespace basSingle {
// "name (number)" when both are known and differ, each of them isolated for display (an override in the name
// never turns the number); the number when there is no other name; the name, isolated, when there is no
// number; the translated "(unknown)" when there is neither.
QString CallerDisplayText(const QString& number, const QString& name);
} // namespace basSingle

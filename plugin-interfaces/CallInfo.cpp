/*
 * Builds an empty call record; every field keeps its default.
 */
#include "plugin-interfaces/CallInfo.h"

CallInfo::CallInfo(QObject* parent) : QObject(parent) {}

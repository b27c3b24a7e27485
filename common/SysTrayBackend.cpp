/*
 * Gives the abstract tray backend its out-of-line destructor.
 */
#include "common/SysTrayBackend.h"

SysTrayBackend::~SysTrayBackend() = default;

// Gives the shared scenario header's test plug-in its meta-object.
#include "monitor/tests/CallRoadsScenarioSupport.h"

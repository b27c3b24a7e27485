/*
 * Defines the shared contact and system connections, both empty at start.
 */
#include "monitor/contacts/ContactConnections.h"

#include "platform/db/Connection.h"

std::shared_ptr<db::Connection> gContactConn;
std::shared_ptr<db::Connection> objSystemConn;

#pragma once

#include <memory>

namespace db {
class Connection;
}

// The program-wide connection to the contact database, created closed by the load; each user opens it
// when needed (the number lookup closes it again, the popup's contact check too).
extern std::shared_ptr<db::Connection> gContactConn;
// The main window's connection to the system database (cdsystem.mdb), created closed by the load.
extern std::shared_ptr<db::Connection> objSystemConn;

#pragma once

#include <QString>

// The contact database as an installation leaves it, for tests and benchmarks of the contact manager:
// contacts.mdb of the shipped schema in the data folder of the current home, the install folder and the
// Data settings that name its table and columns. Its connection string, or empty with the reason in `error`.
QString createContactsTable(QString* error);

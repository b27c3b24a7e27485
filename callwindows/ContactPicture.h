#pragma once

#include "callwindows/ContactRow.h"

#include <QPixmap>
#include <QString>
#include <optional>

namespace db {
class Connection;
}

namespace callwindows {

// Writes the picture of the contact with this key from the contact database (the table, key column and
// picture column named by the settings of section Data, checked against the schema) into a new temporary
// file and returns its path; empty when there is no picture column, no such contact, no picture or any
// error. Opens the connection from Data\ConnectString when it is closed and leaves it open.
QString ContactPictureFile(db::Connection& contactConn, const QString& sGuid);

// Whether the contact database has a row with this key: one keyed lookup (AskContactRow, which says what stops it).
// Not asked when the key is empty or the connection cannot be opened.
ContactRow ContactExists(CallWindowsHost& host, db::Connection& contactConn, const QString& sGuid);

// The frame of 82 x 102 pixels that the popup and the call details show around a party's picture place.
QPixmap DefaultCallerFrame();

// The picture of a caller without one of their own: a grey person, shown in the picture place (PartyPicture)
// only where there is no picture, never under one.
QPixmap DefaultCallerPicture();

} // namespace callwindows

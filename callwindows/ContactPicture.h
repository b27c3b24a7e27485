#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

class QLabel;

namespace db {
class Connection;
}

namespace callwindows {

// Writes the picture of the contact with this key from the contact database (the table, key column and
// picture column named by the settings of section Data, checked against the schema) into a new temporary
// file and returns its path; empty when there is no picture column, no such contact, no picture or any
// error. Opens the connection from Data\ConnectString when it is closed and leaves it open.
QString ContactPictureFile(db::Connection& contactConn, const QString& sGuid);

// Whether the contact database has a row with this key (same settings and checks): one keyed lookup. Errors of the
// query reach the caller as db::DbError; nothing (not known) when the key is empty or the connection cannot be opened.
std::optional<bool> ContactExists(db::Connection& contactConn, const QString& sGuid);

// The frame of 82 x 102 pixels that the popup and the call details show around a party's picture place.
QPixmap DefaultCallerFrame();

// The picture of a caller without one of their own: a grey person, shown in the picture place (PartyPicture)
// only where there is no picture, never under one.
QPixmap DefaultCallerPicture();

// Shows the picture file in the label, read through the program's picture reader at the size the label shows it
// at, so a camera's photo is as cheap as a small one. False, the label left as it was, when the file gives no
// picture.
bool ShowPictureFile(QLabel* target, const QString& file);

} // namespace callwindows

#pragma once

#include <QIcon>

// Calindo's own window icon, drawn here: a white handset with a ringing arc on a blue tile.
namespace programicon {

QIcon icon();
// The icon as the tray shows it: the program's own, in its colours while monitoring runs, greyed otherwise.
QPixmap trayPicture(bool monitoring);

} // namespace programicon

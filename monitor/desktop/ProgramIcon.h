#pragma once

#include <QIcon>

// Calindo's own window icon, drawn here: a white handset with a ringing arc on a blue tile.
namespace programicon {

QIcon icon();

} // namespace programicon

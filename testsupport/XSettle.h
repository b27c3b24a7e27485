#pragma once

#include "common/WindowFrame.h"
#include "testsupport/XFrame.h"

#include <QWidget>

namespace xtest {

// Framed and still on the screen, and no placement of the window waits for its frame any more.
inline bool settlePlaced(QWidget* window, int timeoutMs = 60000, QList<QRect>* places = nullptr)
{
    return settleFramed(
        window, [window] { return !windowframe::placementPending(window); }, timeoutMs, places);
}

} // namespace xtest

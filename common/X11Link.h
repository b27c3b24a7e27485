#pragma once

// The program's connection to its X server, as far as its end needs it: whether the display is still there, and an
// end that goes on when it is not.
namespace x11link {

// Qt's connection to the X server has broken (the server went away or the connection failed). False on other
// platforms and before the application exists.
bool broken();

// From now on Xlib finding a broken connection returns to its caller with a failure instead of ending the process:
// an end that has begun runs to its own status even where one of its steps still touches the display.
void quietBreaks();

} // namespace x11link

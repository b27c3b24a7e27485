#pragma once

#include <functional>

// A display that cannot be reached or goes away ends the program in words, never by Qt's abort.
//
// At the start: with no display (none named, a stale DISPLAY, one that goes away while Qt connects), Qt's X11
// plug-in aborts the process ("could not load the Qt platform plugin") and leaves a core, or crashes on a half-made
// connection. The program says instead that it found no display, and ends with status 1.
//
// Later: a display that goes away under a running program (a log-out that ends the X server first, an X server that
// crashes) ends the program as a log-out does. Qt's X11 plug-in finds the broken connection inside the event loop and
// ends the process there with exit(1): the static destructors then run under objects that still live, and the
// program died of a segmentation fault with its sockets left behind. Qt warns just before, on the thread that found
// the break; the warning is taken here, the program's own end runs on the main thread, and the process ends with the
// status that end gives, before Qt's exit is reached.
namespace displayloss {

// First thing in main, before the QApplication: from now on a display that cannot be reached, or that goes away
// before install() is called, ends the process with a line on the error output that names `program`, and status 1.
void watchStart(const char* program);

// From now on the loss of the display runs `end` once, on the main thread, and then ends the process with the status
// it returns. `end` does what a stop from outside does (boxes closed, calls stored, lines closed, sockets removed)
// and what the program does after its event loop (the instance lock let go, the settings closed). It runs inside the
// event loop that found the break and is never returned to, so it starts no loop of its own and leaves nothing for
// later; a step of it that still touches the display fails and the end goes on. Every other message goes where it
// went before. A later call replaces `end`.
void install(std::function<int()> end);

} // namespace displayloss

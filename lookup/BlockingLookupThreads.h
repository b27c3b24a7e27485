#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"

#include <memory>

class Plugin;
class QObject;

namespace lookup {

// Where a reverse-lookup plug-in that offers only the blocking ReverseLookup is asked: on threads of the
// lookup's own, never the window's and never a pool shared with other work. At most kThreads questions are
// asked at once; the others wait for a thread. A plug-in that never returns holds only its thread, and the
// program's end never waits for it.
class BlockingLookupThreads
{
public:
    static constexpr int kThreads = 4;

    class Question;

    // Asks the plug-in, which `owner` keeps alive until it has answered. done gets what ReverseLookup gave
    // (what it raised as the error) on the asking thread, from its event loop, never within this call.
    static std::shared_ptr<Question> ask(std::shared_ptr<QObject> owner, Plugin* plugin,
                                         const LaterReverseLookup::Values& asked, LaterReverseLookup::Done done);
    // The answer is no longer wanted: a question still waiting for a thread is dropped without being asked (its
    // done is not called); one already asked runs to its end, and its done still comes.
    static void withdraw(const std::shared_ptr<Question>& question);
};

} // namespace lookup

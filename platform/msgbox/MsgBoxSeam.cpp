/*
 * Tracks the active seam in one file-wide pointer: each seam becomes current when built and
 * restores the one it replaced when destroyed, so seams nest.
 */
#include "platform/msgbox/MsgBoxSeam.h"

namespace {
MsgBoxSeam* g_current = nullptr;
}

MsgBoxSeam::MsgBoxSeam() : m_previous(g_current)
{
    g_current = this;
}

MsgBoxSeam::~MsgBoxSeam()
{
    g_current = m_previous;
}

void MsgBoxSeam::answerWith(Answerer answerer)
{
    m_answerer = std::move(answerer);
    // The two modes exclude each other: whichever of answerWith and whenOpen ran last decides.
    m_openHandler = nullptr;
}

void MsgBoxSeam::answer(int result)
{
    answerWith([result](const MsgBoxRequest& r) { return MsgBoxAnswer{result, r.checked}; });
}

void MsgBoxSeam::whenOpen(OpenHandler handler)
{
    m_openHandler = std::move(handler);
    m_answerer = nullptr;
}

void MsgBoxSeam::setTimerFactory(MsgBoxTimerFactory factory)
{
    m_timerFactory = std::move(factory);
}

MsgBoxSeam* MsgBoxSeam::current()
{
    return g_current;
}

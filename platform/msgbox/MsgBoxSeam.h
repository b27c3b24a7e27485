#pragma once

#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxTimer.h"

#include <QList>
#include <functional>

class QMessageBox;

// Test seam of MsgBox: while one exists, every box is recorded, and either answered without being
// shown (answerWith/answer) or shown for real with a handler that runs once the box is open (whenOpen).
// With neither, a box is answered with its default button. Only one seam is active at a time.
class MsgBoxSeam
{
public:
    struct Record
    {
        MsgBoxRequest request; // title already filled in
        MsgBoxAnswer answer;
    };
    using Answerer = std::function<MsgBoxAnswer(const MsgBoxRequest&)>;
    using OpenHandler = std::function<void(QMessageBox&)>;

    MsgBoxSeam();
    ~MsgBoxSeam();
    MsgBoxSeam(const MsgBoxSeam&) = delete;
    MsgBoxSeam& operator=(const MsgBoxSeam&) = delete;

    void answerWith(Answerer answerer);
    // Every box gets this answer; check boxes keep their incoming state.
    void answer(int result);
    void whenOpen(OpenHandler handler);
    // The timers of self-closing boxes come from here instead of QTimer.
    void setTimerFactory(MsgBoxTimerFactory factory);

    const QList<Record>& shown() const { return m_shown; }
    static MsgBoxSeam* current();

    // Used by MsgBox.
    const Answerer& answerer() const { return m_answerer; }
    const OpenHandler& openHandler() const { return m_openHandler; }
    const MsgBoxTimerFactory& timerFactory() const { return m_timerFactory; }
    void record(const Record& record) { m_shown.append(record); }

private:
    Answerer m_answerer;
    OpenHandler m_openHandler;
    MsgBoxTimerFactory m_timerFactory;
    QList<Record> m_shown;
    MsgBoxSeam* m_previous = nullptr;
};

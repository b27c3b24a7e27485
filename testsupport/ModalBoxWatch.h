#pragma once

#include <QTimer>

// Closes and counts every modal box that comes up while it watches: a box a plug-in module opened of its own,
// past the program's queue, would otherwise hold the test.
class ModalBoxWatch
{
public:
    ModalBoxWatch();
    int closed() const { return m_closed; }

private:
    QTimer m_timer;
    int m_closed = 0;
};

/*
 * Every 50 ms, while the application's active modal widget is a dialog, counts it and closes it
 * with result 0.
 */
#include "testsupport/ModalBoxWatch.h"

#include <QApplication>
#include <QDialog>

ModalBoxWatch::ModalBoxWatch()
{
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++m_closed;
            dialog->done(0);
        }
    });
    m_timer.start();
}

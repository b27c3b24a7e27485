#pragma once

#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/frmEditContact.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointer>

// What the contact manager's tests need to find its windows and to leave none behind.
namespace contactmanagertest {

inline contactmanager::MainForm* openList()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<contactmanager::MainForm*>(w))
            return form;
    return nullptr;
}

inline contactmanager::frmEditContact* openEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<contactmanager::frmEditContact*>(w); e && e->isVisible())
            return e;
    return nullptr;
}

inline void closeAllWindows()
{
    // Every window is held by a guard before any is deleted: deleting one may take others with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<contactmanager::frmEditContact*>(w) || qobject_cast<contactmanager::MainForm*>(w))
            windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
        if (w) {
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            delete w.data();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    basContactManager::gContactConn.reset();
}

} // namespace contactmanagertest

#pragma once

#include "common/Settings.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/frmEditContact.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

// What the contact manager's tests need to set up a home as the installer leaves it, to find the program's
// windows and to leave none behind.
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

// A home set up by the real installer, the maker's update server never asked, every message box answered
// and recorded; the program's windows are found by their names after Main returns and closed after the test.
class InstalledHomeTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        QProcess install;
        install.start(testpaths::program(QStringLiteral("calindo-install")), {});
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        basCalindo::SaveRegSetting(QString(), QStringLiteral("Look4Update"), QStringLiteral("0"));
    }

    void TearDown() override
    {
        closeAllWindows();
        // An unattended run's boxes go to the log; the next test's are answered by its seam again.
        basContactManager::bAutoImport = false;
        MsgBox::setUnattended({});
    }

    static contactmanager::MainForm* list() { return openList(); }
    static contactmanager::frmEditContact* editor() { return openEditor(); }

    MsgBoxSeam boxes;
};

} // namespace contactmanagertest

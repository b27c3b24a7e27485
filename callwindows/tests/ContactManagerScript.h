#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/types.h>

// A real program in place of the contact manager: it writes its arguments, one a line, then its process id, and
// stays open until released, or until its folder has gone with the test.
class ContactManagerScript
{
public:
    explicit ContactManagerScript(const QString& path) : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n"
                   "d=$(dirname \"$0\")\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/manager.args\"\n"
                   "echo $$ > \"$d/manager.pid.part\"; mv \"$d/manager.pid.part\" \"$d/manager.pid\"\n"
                   "while [ -d \"$d\" ] && [ ! -e \"$d/manager.release\" ]; do sleep 0.01; done\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_path; }

    // The running contact manager's process id, once it has said it; -1 when it never did.
    pid_t pid() const
    {
        const QString file = sibling("manager.pid");
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 30000))
            return -1;
        QFile pidFile(file);
        pidFile.open(QIODevice::ReadOnly);
        return static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    }

    QStringList arguments() const
    {
        QFile file(sibling("manager.args"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The user closes the contact manager.
    void release() const { QFile(sibling("manager.release")).open(QIODevice::WriteOnly); }

    // Whether the process is there, a zombie not reaped yet included.
    static bool exists(pid_t pid) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

private:
    QString sibling(const QString& name) const { return QFileInfo(m_path).absolutePath() + QLatin1Char('/') + name; }

    QString m_path;
};

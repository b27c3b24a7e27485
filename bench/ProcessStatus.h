#pragma once

// What the kernel says of a running process's memory, for the benchmarks that start the real programs.

#include <QByteArray>
#include <QFile>
#include <QString>

// VmRSS, VmHWM or another size field of the process's status, in MB; 0 when it cannot be read.
inline double statusMB(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

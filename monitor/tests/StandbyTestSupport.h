#pragma once

// logind as the standby handling sees it, on a bus of the test's own: it hands out sleep inhibitors (the
// read end of a pipe tells whether the program still holds one) and announces sleep and wake-up.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(QDBusConnection connection);
    ~FakeLogind() override;

    bool registered() const { return m_registered; }
    // PrepareForSleep from logind's own name.
    void announce(bool sleeping);
    // The same notice from another connection on the bus.
    static void announceFrom(QDBusConnection stranger, bool sleeping);
    // "what who why mode" of each request.
    QStringList requests;
    // Some inhibitor handed out is still held by its taker.
    bool inhibitorHeld() const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QList<int> m_readEnds;
};

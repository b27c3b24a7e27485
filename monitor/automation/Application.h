#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

class AutomationHost;

// The program's one automation object: outside programs follow the calls through its events and drive the
// program through its members. Widget-free; the bus front (AutomationBus) exports it.
class Application : public QObject
{
    Q_OBJECT
public:
    explicit Application(QObject* parent = nullptr);

    // The main window registers itself; the object counts as connected from then on.
    void SetMainForm(AutomationHost* form);
    // The window is going: nothing reaches it any more.
    void forgetMainForm() { m_mainForm = nullptr; }
    bool isConnected() const { return m_connected; }

    bool Connect(const QString& AppName);
    // The stored call with that row key, read into a detached record; initial values when there is none.
    QVariantMap GetCallByID(qint32 CallID);
    bool StartCall(const QString& NumberToDial);
    QString Version() const;
    qint16 APIVersion() const { return 2; }
    // The text returns as the line was logged.
    void Log(QString& Text);
    // Knows no key: an empty value, the key unchanged.
    QVariant vntUniversal(QString& sKey, const QVariantList& Params);
    qint32 ShowIncomingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                            const QString& CalledID, const QString& CalledName);
    qint32 ShowOutgoingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                            const QString& CalledID, const QString& CalledName);
    // 0 names the latest call reported here, another number a call in progress by its identifier or row
    // key. False when there is no such call: nothing is answered, ended or stored then.
    bool SetCallAnswered(qint32 CallID);
    bool SetCallDisconnected(qint32 CallID);

    void FireIncomingCall(qint32 CallID);
    void FireOutgoingCall(qint32 CallID);
    void FireCallDisconnected(qint32 CallID);
    void FireCallAnswered(qint32 CallID);
    void FireUniversal(QString& sKey, QVariant& UniversalData);
    void FireLog(const QString& LogText);
    void FireExit();

    // Boxes and error reports of the members wait in the program's box queue (common/BoxQueue.h): they come
    // up after the member has returned, so a client always has its reply first, and one at a time.

signals:
    void evtIncomingCall(qint32 CallID);
    void evtOutgoingCall(qint32 CallID);
    void evtCallDisconnected(qint32 CallID);
    void evtCallAnswered(qint32 CallID);
    void evtUniversal(const QString& sKey, const QVariant& UniversalData);
    void evtLog(const QString& LogText);
    void evtExit();

private:
    bool guard();
    void showBox(const QString& text);
    void reportLater(std::exception_ptr error);
    std::optional<qint32> resolve(qint32 CallID);

    AutomationHost* m_mainForm = nullptr;
    bool m_connected = false;
};

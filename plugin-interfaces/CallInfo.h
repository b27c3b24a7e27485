#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// The data of one call that the host hands to notification plug-ins: every property is filled from the
// queued call. Nineteen properties, each readable and writable, in the order of the shared contract.
class CallInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 lDeviceID READ lDeviceID WRITE setLDeviceID)
    Q_PROPERTY(QString CallID READ CallID WRITE setCallID)
    Q_PROPERTY(qint32 DBCallID READ DBCallID WRITE setDBCallID)
    Q_PROPERTY(QString PictureFilename READ PictureFilename WRITE setPictureFilename)
    Q_PROPERTY(bool IsConnected READ IsConnected WRITE setIsConnected)
    Q_PROPERTY(bool Answered READ Answered WRITE setAnswered)
    Q_PROPERTY(bool Outgoing READ Outgoing WRITE setOutgoing)
    Q_PROPERTY(QString CallerID READ CallerID WRITE setCallerID)
    Q_PROPERTY(QString OriginalCallerID READ OriginalCallerID WRITE setOriginalCallerID)
    Q_PROPERTY(QString CallerGUID READ CallerGUID WRITE setCallerGUID)
    Q_PROPERTY(QString CallerName READ CallerName WRITE setCallerName)
    Q_PROPERTY(QString CallerExtra READ CallerExtra WRITE setCallerExtra)
    Q_PROPERTY(QString CalledID READ CalledID WRITE setCalledID)
    Q_PROPERTY(QString OriginalCalledID READ OriginalCalledID WRITE setOriginalCalledID)
    Q_PROPERTY(QString CalledGUID READ CalledGUID WRITE setCalledGUID)
    Q_PROPERTY(QString CalledName READ CalledName WRITE setCalledName)
    Q_PROPERTY(QString CalledExtra READ CalledExtra WRITE setCalledExtra)
    Q_PROPERTY(QDateTime CallStart READ CallStart WRITE setCallStart)
    Q_PROPERTY(QDateTime CallEnd READ CallEnd WRITE setCallEnd)
public:
    static constexpr const char* kClsid = "{32279CF2-41E8-42F4-A215-BF93B8FAF760}";
    static constexpr const char* kIid = "{C08B7129-D89A-4783-8BC0-09C6A3942CF5}";

    explicit CallInfo(QObject* parent = nullptr);

    // Device of the call: 1000 and above a connection plug-in, below a line device.
    qint32 lDeviceID() const { return m_lDeviceID; }
    void setLDeviceID(qint32 v) { m_lDeviceID = v; }
    // The call's queue identifier.
    QString CallID() const { return m_CallID; }
    void setCallID(const QString& v) { m_CallID = v; }
    // The call's row in table Calls.
    qint32 DBCallID() const { return m_DBCallID; }
    void setDBCallID(qint32 v) { m_DBCallID = v; }
    // The caller's picture file, empty when none.
    QString PictureFilename() const { return m_PictureFilename; }
    void setPictureFilename(const QString& v) { m_PictureFilename = v; }
    bool IsConnected() const { return m_IsConnected; }
    void setIsConnected(bool v) { m_IsConnected = v; }
    bool Answered() const { return m_Answered; }
    void setAnswered(bool v) { m_Answered = v; }
    bool Outgoing() const { return m_Outgoing; }
    void setOutgoing(bool v) { m_Outgoing = v; }
    // After the device's prefixes were cut and prepended.
    QString CallerID() const { return m_CallerID; }
    void setCallerID(const QString& v) { m_CallerID = v; }
    // As the line reported it.
    QString OriginalCallerID() const { return m_OriginalCallerID; }
    void setOriginalCallerID(const QString& v) { m_OriginalCallerID = v; }
    // Contact key.
    QString CallerGUID() const { return m_CallerGUID; }
    void setCallerGUID(const QString& v) { m_CallerGUID = v; }
    QString CallerName() const { return m_CallerName; }
    void setCallerName(const QString& v) { m_CallerName = v; }
    QString CallerExtra() const { return m_CallerExtra; }
    void setCallerExtra(const QString& v) { m_CallerExtra = v; }
    // After prefix processing.
    QString CalledID() const { return m_CalledID; }
    void setCalledID(const QString& v) { m_CalledID = v; }
    // As reported.
    QString OriginalCalledID() const { return m_OriginalCalledID; }
    void setOriginalCalledID(const QString& v) { m_OriginalCalledID = v; }
    QString CalledGUID() const { return m_CalledGUID; }
    void setCalledGUID(const QString& v) { m_CalledGUID = v; }
    // For incoming calls the subscriber number's name.
    QString CalledName() const { return m_CalledName; }
    void setCalledName(const QString& v) { m_CalledName = v; }
    QString CalledExtra() const { return m_CalledExtra; }
    void setCalledExtra(const QString& v) { m_CalledExtra = v; }
    QDateTime CallStart() const { return m_CallStart; }
    void setCallStart(const QDateTime& v) { m_CallStart = v; }
    QDateTime CallEnd() const { return m_CallEnd; }
    void setCallEnd(const QDateTime& v) { m_CallEnd = v; }

private:
    qint32 m_lDeviceID = 0;
    QString m_CallID;
    qint32 m_DBCallID = 0;
    QString m_PictureFilename;
    bool m_IsConnected = false;
    bool m_Answered = false;
    bool m_Outgoing = false;
    QString m_CallerID;
    QString m_OriginalCallerID;
    QString m_CallerGUID;
    QString m_CallerName;
    QString m_CallerExtra;
    QString m_CalledID;
    QString m_OriginalCalledID;
    QString m_CalledGUID;
    QString m_CalledName;
    QString m_CalledExtra;
    QDateTime m_CallStart;
    QDateTime m_CallEnd;
};

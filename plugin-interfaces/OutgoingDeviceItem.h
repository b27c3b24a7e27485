#pragma once

#include <QObject>
#include <QString>

// One device of an OutgoingDeviceList: the id and name given to Add.
class OutgoingDeviceItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 ID READ ID)
    Q_PROPERTY(QString Name READ Name)
public:
    static constexpr const char* kIid = "{D7FA1BE6-8A13-4B29-A773-E4456D720C15}";

    OutgoingDeviceItem(qint32 id, const QString& name, QObject* parent = nullptr);

    qint32 ID() const { return m_id; }
    QString Name() const { return m_name; }

private:
    qint32 m_id;
    QString m_name;
};

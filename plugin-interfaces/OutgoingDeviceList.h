#pragma once

#include "plugin-interfaces/OutgoingDeviceItem.h"

#include <QList>
#include <QObject>

// The devices on which a connection plug-in can start calls; the plug-in fills it and owns it.
class OutgoingDeviceList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 Count READ Count)
public:
    static constexpr const char* kClsid = "{2CF1642F-DF7C-428E-9073-59519045F0D6}";
    static constexpr const char* kIid = "{4EBCC858-F0BA-4FEA-BD38-79294A0BA5F1}";

    explicit OutgoingDeviceList(QObject* parent = nullptr);

    // The new entry belongs to the list.
    Q_INVOKABLE OutgoingDeviceItem* Add(qint32& id, QString& name);
    // Removes every entry.
    Q_INVOKABLE void Clear();
    // Index 1 to Count; nullptr outside that range.
    Q_INVOKABLE OutgoingDeviceItem* Item(qint32 index) const;
    qint32 Count() const;

private:
    QList<OutgoingDeviceItem*> m_items;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace basCalindo {

// While one lives, SaveRegSetting on this thread stores nothing at once: its writes are kept, and commit()
// stores them all in one registry transaction, or none of them when the store refuses one. Reads meanwhile
// see the settings as they were. Writes not committed when it ends are dropped.
class SettingsTransaction
{
public:
    SettingsTransaction();
    ~SettingsTransaction();
    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;

    // True when every kept write was stored; the kept writes are gone either way.
    bool commit();

    // The transaction SaveRegSetting hands its writes to on this thread; null for none.
    static SettingsTransaction* current();
    // Keeps one REG_SZ value: the key path below the root, the value's name and its stored bytes.
    void keep(const QString& path, const QString& name, const QByteArray& data);

    struct Write
    {
        QString path;
        QString name;
        QByteArray data;
    };
    // The kept writes, in order, for a caller that stores them itself; none are kept afterwards.
    QList<Write> take();

private:
    QList<Write> m_writes;
    SettingsTransaction* m_outer = nullptr;
};

} // namespace basCalindo

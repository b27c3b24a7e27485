#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace registry {
class ReadNotes;
}

// How the main window writes its values back to the settings, which another program may change while it runs (a
// backup restored, a tool writing one value). The window read its values once, at load; writing them all back at
// every call would undo in silence whatever was written since. So a value is written only when the window's own
// value changed since it was read or last written, or when nobody else has written the stored value since: a value
// written from outside stays as it was written until the user changes it in the window.
class SettingsWriteBack
{
public:
    // Runs the window's save: every value goes through the settings store's SaveRegSetting, which is held here.
    using Save = std::function<void()>;

    SettingsWriteBack();
    ~SettingsWriteBack();
    SettingsWriteBack(const SettingsWriteBack&) = delete;
    SettingsWriteBack& operator=(const SettingsWriteBack&) = delete;

    // At the start of the load, on the window's thread: from here until begin, each value read from the store is
    // noted as it was read. Another program may write a value after the window has read it and before the load
    // ends; that write is then not the window's.
    void startReading();
    // At the end of the load: what the save would write now, and what the store held where the load read each value
    // (the store as it is now for a value it did not read), are the starting point. Nothing is written.
    void begin(const Save& save);
    // Writes what the save writes under the rule above, in one transaction. An error of the save reaches the caller
    // after what it wrote before the error has been stored. Before begin, every value is written.
    void save(const Save& save);

private:
    struct Stored
    {
        bool present = false;
        std::uint32_t type = 0;
        QByteArray data;
        bool operator==(const Stored&) const = default;
    };
    struct Known
    {
        QByteArray shown; // what the window wrote or would have written
        Stored stored;    // what the store held then
    };
    static QString keyOf(const QString& path, const QString& name);
    static Stored storedValue(const QString& path, const QString& name);

    QHash<QString, Known> m_known;
    std::unique_ptr<registry::ReadNotes> m_reads;
};

#include "monitor/mainform/SettingsWriteBack.h"

#include "common/SettingsTransaction.h"
#include "platform/registry/Registry.h"

#include <exception>

namespace {

using Writes = QList<basCalindo::SettingsTransaction::Write>;

// What the save would write, without writing it; the error that ended the save early, if any.
Writes held(const SettingsWriteBack::Save& save, std::exception_ptr& failure)
{
    basCalindo::SettingsTransaction transaction;
    try {
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    return transaction.take();
}

} // namespace

QString SettingsWriteBack::keyOf(const QString& path, const QString& name)
{
    // Key and value names are case-insensitive in the store.
    return path.toLower() + QChar(0) + name.toLower();
}

SettingsWriteBack::Stored SettingsWriteBack::storedValue(const QString& path, const QString& name)
{
    const auto value = registry::queryValue(registry::HKEY_CURRENT_USER, path, name);
    if (!value)
        return {};
    return Stored{true, value->type, value->data};
}

SettingsWriteBack::SettingsWriteBack() = default;
SettingsWriteBack::~SettingsWriteBack() = default;

void SettingsWriteBack::startReading()
{
    m_reads.reset();
    m_reads = std::make_unique<registry::ReadNotes>(registry::HKEY_CURRENT_USER);
}

void SettingsWriteBack::begin(const Save& save)
{
    const std::unique_ptr<registry::ReadNotes> reads = std::move(m_reads);
    std::exception_ptr failure;
    const Writes writes = held(save, failure);
    m_known.clear();
    // One read transaction: every value not read by the load as the store holds it at one moment.
    const registry::ReadBatch batch(registry::HKEY_CURRENT_USER);
    for (const auto& w : writes) {
        const auto read = reads ? reads->firstRead(w.path, w.name) : std::nullopt;
        const Stored stored = !read               ? storedValue(w.path, w.name)
                              : read->has_value() ? Stored{true, (*read)->type, (*read)->data}
                                                  : Stored{};
        m_known.insert(keyOf(w.path, w.name), Known{w.data, stored});
    }
}

void SettingsWriteBack::save(const Save& save)
{
    std::exception_ptr failure;
    const Writes writes = held(save, failure);
    {
        // Compared and written while holding the store's write lock: no other program writes in between.
        const registry::Batch batch(registry::HKEY_CURRENT_USER);
        for (const auto& w : writes) {
            const QString key = keyOf(w.path, w.name);
            const Stored now = storedValue(w.path, w.name);
            const auto known = m_known.constFind(key);
            const bool changedHere = known == m_known.cend() || known->shown != w.data;
            const bool untouched = known != m_known.cend() && known->stored == now;
            if (!changedHere && !untouched)
                continue; // written from outside since: kept
            registry::setValue(registry::HKEY_CURRENT_USER, w.path, w.name, registry::REG_SZ, w.data);
            m_known.insert(key, Known{w.data, storedValue(w.path, w.name)});
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

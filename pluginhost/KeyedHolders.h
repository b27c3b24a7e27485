#pragma once

#include "platform/com/ComError.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// The keyed collection behind the holder collections: insertion order, 1-based positions and keys
// compared without regard to case, with the errors an automation collection raises.
template <class T> class KeyedHolders
{
public:
    T* add(const QString& key, std::unique_ptr<T> holder)
    {
        if (indexOf(key) >= 0)
            throw ComError(457, QStringLiteral("This key is already associated with an element of this collection"),
                           key);
        m_items.push_back({key, std::move(holder)});
        return m_items.back().holder.get();
    }
    // nullptr for a position or key that the collection does not hold.
    T* find(int position) const
    {
        return position >= 1 && position <= count() ? m_items[position - 1].holder.get() : nullptr;
    }
    T* find(const QString& key) const
    {
        const int i = indexOf(key);
        return i >= 0 ? m_items[i].holder.get() : nullptr;
    }
    // Raise for a position or key that the collection does not hold.
    T* item(int position) const
    {
        if (T* found = find(position))
            return found;
        throw ComError(9, QStringLiteral("Subscript out of range"), QString::number(position));
    }
    T* item(const QString& key) const
    {
        if (T* found = find(key))
            return found;
        throw ComError(5, QStringLiteral("Invalid procedure call or argument"), key);
    }
    int count() const { return static_cast<int>(m_items.size()); }
    void remove(int position)
    {
        if (position >= 1 && position <= count())
            m_items.erase(m_items.begin() + (position - 1));
    }
    void remove(const QString& key)
    {
        const int i = indexOf(key);
        if (i >= 0)
            m_items.erase(m_items.begin() + i);
    }
    QList<T*> all() const
    {
        QList<T*> list;
        for (const auto& entry : m_items)
            list << entry.holder.get();
        return list;
    }

private:
    struct Entry
    {
        QString key;
        std::unique_ptr<T> holder;
    };

    int indexOf(const QString& key) const
    {
        for (int i = 0; i < count(); ++i)
            if (m_items[i].key.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    std::vector<Entry> m_items;
};

/*
 * Serves a folder's items as a list numbered from 1, which it can filter or add to. entries() asks
 * the Store once for every item file of the folder and caches each component together with its
 * file and its place in that file. Count, Item and Restrict all work on that cache, and Item and
 * Restrict build fresh item objects from it with makeItem. Restrict parses its filter into
 * (property, value) tests and returns a new Items that holds only the matching entries. Add makes
 * a new, unsaved contact or journal entry without reading the folder at all.
 */
#include "platform/outlook/Items.h"

#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/Store.h"

#include <QMetaProperty>

namespace outlook {

namespace {

// Every malformed filter is reported through this error. The message quotes the filter from the
// point where parsing stopped, except for an unclosed quoted value, which quotes the whole filter.
ComError badFilter(const QString& filter)
{
    return ComError(-2147352567, QStringLiteral("Cannot parse condition. Error at \"%1\".").arg(filter),
                    QStringLiteral("Calindo.Outlook"));
}

// The tests of a filter as (property, value) pairs.
QList<QPair<QString, QString>> parseFilter(const QString& filter)
{
    QList<QPair<QString, QString>> tests;
    qsizetype i = 0;
    const qsizetype n = filter.size();
    auto skipBlanks = [&] {
        while (i < n && filter[i].isSpace())
            ++i;
    };
    // Each round reads one test: '[', a name up to the next ']', '=', then a quoted value, with
    // blanks allowed between them. Example: "[Subject] = 'Bob''s call' or [Body]='x'" gives
    // (Subject, Bob's call) and (Body, x).
    for (;;) {
        skipBlanks();
        if (i >= n || filter[i] != QLatin1Char('['))
            throw badFilter(filter.mid(i));
        const qsizetype close = filter.indexOf(QLatin1Char(']'), i);
        if (close < 0)
            throw badFilter(filter.mid(i));
        // The name is trimmed, so "[ Subject ]" names Subject. An empty name is accepted here and
        // later matches no property.
        const QString property = filter.mid(i + 1, close - i - 1).trimmed();
        i = close + 1;
        skipBlanks();
        if (i >= n || filter[i] != QLatin1Char('='))
            throw badFilter(filter.mid(i));
        ++i;
        skipBlanks();
        if (i >= n || filter[i] != QLatin1Char('\''))
            throw badFilter(filter.mid(i));
        ++i;
        QString value;
        for (;;) {
            // Running out of text before the closing quote is refused.
            if (i >= n)
                throw badFilter(filter);
            // A doubled quote adds one quote to the value, and a single quote ends the value.
            if (filter[i] == QLatin1Char('\'')) {
                if (i + 1 < n && filter[i + 1] == QLatin1Char('\'')) {
                    value += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += filter[i++];
        }
        tests.append({property, value});
        skipBlanks();
        // Only blanks may follow the last test. Anything else must be OR in any case, so an empty
        // filter, a filter ending in OR, and AND are all refused.
        if (i >= n)
            return tests;
        if (filter.mid(i, 2).compare(QLatin1String("OR"), Qt::CaseInsensitive) != 0)
            throw badFilter(filter.mid(i));
        i += 2;
    }
}

// Compares the name against the object's Qt properties ignoring case, so "subject" finds Subject.
// An unknown name gives an invalid QVariant, which Restrict counts as no match.
QVariant propertyOf(const QObject& item, const QString& name)
{
    const QMetaObject* meta = item.metaObject();
    for (int p = 0; p < meta->propertyCount(); ++p)
        if (name.compare(QLatin1String(meta->property(p).name()), Qt::CaseInsensitive) == 0)
            return meta->property(p).read(&item);
    return QVariant();
}

} // namespace

Items::Items(std::shared_ptr<Store> store, QString folder, QList<Entry> entries)
    : m_store(std::move(store)), m_folder(std::move(folder)), m_entries(std::move(entries))
{
}

Items::Items(std::shared_ptr<Store> store, QString folder) : m_store(std::move(store)), m_folder(std::move(folder)) {}

const QList<Items::Entry>& Items::entries() const
{
    // Only the first call reads the folder; no shown code clears the cache, so this object does
    // not see files that change later.
    if (!m_entries) {
        QList<Entry> read;
        for (const QString& file : m_store->itemFiles(m_folder)) {
            const QList<VComponent> components = m_store->load(file);
            // The place counts every component, skipped ones included, so it stays the component's
            // index in its file, as Save and entry ids expect.
            for (int place = 0; place < components.size(); ++place)
                if (!components[place].name.isEmpty()) // else a card passed over
                    read.append({file, components[place], place});
        }
        m_entries = std::move(read);
    }
    return *m_entries;
}

std::unique_ptr<OutlookItem> Items::Item(int position) const
{
    const QList<Entry>& all = entries();
    // Positions count from 1: with 3 entries, positions 1 to 3 work, while 0 and 4 throw.
    if (position < 1 || position > all.size())
        throw ComError(-2147352567, QStringLiteral("Array index out of bounds."), QStringLiteral("Calindo.Outlook"));
    const Entry& e = all[position - 1];
    return makeItem(m_store, m_folder, e.file, e.component, e.place);
}

Items Items::Restrict(const QString& filter) const
{
    const auto tests = parseFilter(filter);
    QList<Entry> kept;
    for (const Entry& e : entries()) {
        const auto item = makeItem(m_store, m_folder, e.file, e.component, e.place);
        // A component that is neither a vCard nor a calendar holding a journal gives no item, so
        // it is never kept.
        if (!item)
            continue;
        // Tests are joined by OR. The first test that holds keeps the entry, so an entry is added
        // once even when several tests hold. Values are compared as text, case-sensitive.
        for (const auto& [property, value] : tests) {
            const QVariant v = propertyOf(*item, property);
            if (v.isValid() && v.toString() == value) {
                kept << e;
                break;
            }
        }
    }
    // The result carries its own entries, so it never reads the folder again.
    return Items(m_store, m_folder, kept);
}

std::unique_ptr<OutlookItem> Items::Add(const QString& messageClass) const
{
    std::unique_ptr<OutlookItem> item;
    if (messageClass.compare(QLatin1String("IPM.Contact"), Qt::CaseInsensitive) == 0)
        item = ContactItem::createNew(m_store, m_folder);
    else if (messageClass.compare(QLatin1String("IPM.Activity"), Qt::CaseInsensitive) == 0)
        item = JournalItem::createNew(m_store, m_folder);
    // Only these two classes, written in any case, make an item. keepFindable lets the item's
    // entry id find this very object until it is saved.
    if (item) {
        OutlookItem::keepFindable(item.get());
        return item;
    }
    throw ComError(-2147352567, QStringLiteral("Could not create an item of class \"%1\".").arg(messageClass),
                   QStringLiteral("Calindo.Outlook"));
}

} // namespace outlook

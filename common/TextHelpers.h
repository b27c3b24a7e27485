#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

// Small text, number and date helpers shared by the programs and plug-ins.
namespace basFuncs {

// "1:01:40 hours", "2:05 minutes", "45 seconds", the unit word translated.
QString FormatDuration(double seconds);

// The whole seconds a call lasted, one rounding for every window that shows it: the stored duration (in days)
// rounded to the nearest second where the row has one, else the seconds from its start to its end. -1 when
// neither tells.
qint64 CallDurationSeconds(const QVariant& durationDays, const QDateTime& start, const QDateTime& end);

// "07" for 7, "10" for 10.
QString TwoDigits(int n);

// The date literal of the calls database's SQL, independent of the regional settings:
// #3/5/2026# or, with the time, #3/5/2026 07:03:09#.
QString SqlDateLiteral(const QDateTime& when, bool withTime);

// Compares dotted version texts by their first four numeric parts: 1 when a is newer, -1 when older,
// 0 when equal. Missing parts count 0; a part that is no number ends the comparison where it stands.
int CompareVersion(const QString& a, const QString& b);

// The program's version: major.minor.revision.
QString AppVersionText();

// The digits of a telephone number, with a leading "+" kept.
QString PureTelNumber(const QString& number);

namespace detail {
template <class T>
concept PointerLike = std::is_pointer_v<std::remove_cvref_t<T>> || requires(T t)
{
    t.get();
    t == nullptr;
};
} // namespace detail

// True when the collection's item with that key can be fetched; any failure gives false. Works on
// maps, on collections with Item (null or a throw: no item) and on control arrays indexed from 0.
template <class Collection, class Key> bool KeyExists(const Collection& collection, const Key& key)
{
    try {
        if constexpr (requires { typename Collection::key_type; }) {
            return collection.find(key) != collection.end();
        } else if constexpr (requires { collection.Item(key); }) {
            using Result = decltype(collection.Item(key));
            if constexpr (detail::PointerLike<Result>)
                return collection.Item(key) != nullptr;
            else {
                (void)collection.Item(key);
                return true;
            }
        } else if constexpr (std::integral<Key> && requires { collection.size(); }) {
            return key >= 0 && static_cast<std::size_t>(key) < static_cast<std::size_t>(collection.size());
        } else {
            static_assert(sizeof(Collection) == 0, "KeyExists needs a keyed collection or an array");
        }
    } catch (...) {
        return false;
    }
}

} // namespace basFuncs

namespace basCalindo {

// The help hook of every help button, F1 key and plug-in help request. The programs ship no help,
// so it does nothing.
void OpenHelp(const QString& topic = QString());

} // namespace basCalindo

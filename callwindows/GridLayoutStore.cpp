/*
 * Saves and restores a grouping grid's layout in the user's registry section, named from an
 * optional prefix and the grid's object name. SaveGridLayout wipes the section and writes numbered
 * triples: SOn, SOn+1, SOn+2 hold a sort key, its order and its type, and GR triples do the same
 * for the grouped keys. It also writes column widths in twips, the grouping description and the
 * collapsed group values. LoadGridLayout applies the grouping first, because the grouped keys
 * decide which SO triples it skips. It then sorts, regroups at most once, collapses headers and
 * sets the widths.
 */
#include "callwindows/GridLayoutStore.h"

#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "common/WindowPlacement.h"
#include "platform/grid/GroupingGrid.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QString sectionOf(grid::GroupingGrid* grid, const QString& prefix)
{
    // Prefix "Main" and a grid named "grid1" give the section "Main\grid1".
    return prefix.isEmpty() ? grid->objectName() : prefix + QLatin1Char('\\') + grid->objectName();
}

// A stored value, or none when it is missing.
std::optional<QString> stored(const QString& section, const QString& name)
{
    const QVariant v =
        basRegistry::GetRegValue(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + '\\' + section, name);
    // A null registry value is the only sign of a missing entry; an empty stored text still counts
    // as present.
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

// The whole number at the start of the text (leading blanks allowed); none when it begins with no digit.
std::optional<int> leadingInt(const QString& text)
{
    // " 42px" gives 42 and "x42" gives none; a run of digits too long for an int fails toInt and
    // also gives none.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A stored number, or the default when the value is missing; none when it is there and not a number.
std::optional<int> storedInt(const QString& section, const QString& name, int defaultValue)
{
    const auto text = stored(section, name);
    // Only a missing value falls back to the default; a present value that is not a number gives
    // none, so the caller skips that step.
    if (!text)
        return defaultValue;
    return leadingInt(*text);
}

int toTwips(int pixels)
{
    // Rounded to the nearest twip: at 15 twips per pixel, a width of 100 pixels is stored as 1500.
    return int(std::lround(pixels * basFuncs::TwipsPerPixelX()));
}

int toPixels(int twips)
{
    return int(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

} // namespace

namespace basSingle {

void SaveGridLayout(grid::GroupingGrid* grid, const QString& prefix)
{
    using basCalindo::SaveRegSetting;
    const QString section = sectionOf(grid, prefix);
    // The whole section is deleted first: the loader reads SO triples until the first missing key,
    // so triples left over from a longer earlier save would otherwise be applied.
    basRegistry::DeleteRegKey(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey, section);

    int n = 0;
    const QStringList groups = grid->groupKeys();
    // Each grouped key writes a placeholder SO triple ("1", "0"); the loader skips SO triples of
    // grouped keys.
    for (const QString& key : groups) {
        SaveRegSetting(section, QStringLiteral("SO%1").arg(n), key);
        SaveRegSetting(section, QStringLiteral("SO%1").arg(n + 1), QStringLiteral("1"));
        SaveRegSetting(section, QStringLiteral("SO%1").arg(n + 2), QStringLiteral("0"));
        n += 3;
    }
    for (int i = 0; i < grid->columnCount(); ++i) {
        const grid::GridColumn& c = grid->column(i);
        if ((c.sortOrder == 1 || c.sortOrder == 2) && !c.hidden) {
            SaveRegSetting(section, QStringLiteral("SO%1").arg(n), c.key);
            SaveRegSetting(section, QStringLiteral("SO%1").arg(n + 1), QString::number(c.sortOrder));
            SaveRegSetting(section, QStringLiteral("SO%1").arg(n + 2), QString::number(c.sortType));
            n += 3;
        }
        // WIDTH entries count from 1, so column i is stored as WIDTH(i+1).
        SaveRegSetting(section, QStringLiteral("WIDTH%1").arg(i + 1), QString::number(toTwips(c.width)));
    }
    // GR numbering restarts at 0, so group i's order and type sit at GR(3i+1) and GR(3i+2).
    n = 0;
    for (const QString& key : groups) {
        const grid::GridColumn& c = grid->column(grid->columnIndex(key));
        SaveRegSetting(section, QStringLiteral("GR%1").arg(n), key);
        SaveRegSetting(section, QStringLiteral("GR%1").arg(n + 1), QString::number(c.sortOrder));
        SaveRegSetting(section, QStringLiteral("GR%1").arg(n + 2), QString::number(c.sortType));
        n += 3;
    }
    SaveRegSetting(section, QStringLiteral("Groups"), grid->groupingDescription());
    QString collapsed;
    // Collapsed headers are kept as "|A||B|", delimited so that "A" never matches inside "AB".
    for (const qint64 row : grid->groupHeaderRows())
        if (!grid->isRowExpanded(row))
            collapsed += QLatin1Char('|') + grid->cellValue(row, 0).toString() + QLatin1Char('|');
    SaveRegSetting(section, QStringLiteral("Collapsed"), collapsed);
}

void LoadGridLayout(grid::GroupingGrid* grid, const QString& prefix)
{
    const QString section = sectionOf(grid, prefix);
    const QStringList groupsBefore = grid->groupKeys();
    const QString descriptionBefore = grid->groupingDescription();

    // Grouping: a missing value clears it; a text the grid cannot read leaves it as it is.
    const QString groups = stored(section, QStringLiteral("Groups")).value_or(QString());
    // This exact text leaves the current grouping untouched; a missing value reads as empty and
    // clears it.
    if (groups != QLatin1String("<Groups/>\n")) {
        if (groups.isEmpty())
            grid->clearGroups();
        else
            grid->setGroupingDescription(groups);
    }

    // The groups' own order, then the other sort keys; the grouped keys' SO triples are skipped.
    QString groupedKeys;
    bool sortChanged = false;
    const QStringList keys = grid->groupKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        groupedKeys += QLatin1Char('|') + key + QLatin1Char('|');
        const grid::GridColumn& c = grid->column(grid->columnIndex(key));
        // The stored GR key is never read: triples are matched to the current groups by position.
        const auto order = storedInt(section, QStringLiteral("GR%1").arg(3 * i + 1), c.sortOrder);
        const auto type = storedInt(section, QStringLiteral("GR%1").arg(3 * i + 2), c.sortType);
        if (!order || !type)
            continue;
        grid->sort(key, *order, *type);
        sortChanged = true;
    }
    // Reads triples until the first missing SO key.
    for (int n = 0;; n += 3) {
        const auto key = stored(section, QStringLiteral("SO%1").arg(n));
        if (!key)
            break;
        if (groupedKeys.contains(QLatin1Char('|') + *key + QLatin1Char('|')))
            continue;
        const int column = grid->columnIndex(*key);
        if (column < 0)
            continue;
        const grid::GridColumn& c = grid->column(column);
        const auto order = storedInt(section, QStringLiteral("SO%1").arg(n + 1), c.sortOrder);
        const auto type = storedInt(section, QStringLiteral("SO%1").arg(n + 2), c.sortType);
        if (!order || !type)
            continue;
        // Ungrouped keys are re-sorted only when the stored order or type differs, while group
        // keys are always sorted.
        if (c.sortOrder != *order || c.sortType != *type) {
            grid->sort(*key, *order, *type);
            sortChanged = true;
        }
    }

    // The grid regroups only once, and only when it has a source.
    if ((sortChanged || grid->groupKeys() != groupsBefore || grid->groupingDescription() != descriptionBefore) &&
        grid->source()) {
        try {
            grid->regroup();
        } catch (...) {
            // The rows stay as they were; the next refresh reads them again.
        }
    }

    if (!grid->groupKeys().isEmpty()) {
        const QString collapsed = stored(section, QStringLiteral("Collapsed")).value_or(QString());
        if (!collapsed.isEmpty()) {
            // From the last header up, so collapsing never moves a header still to come.
            const QList<qint64> headers = grid->groupHeaderRows();
            for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
                const QString value = grid->cellValue(*it, 0).toString();
                if (collapsed.contains(QLatin1Char('|') + value + QLatin1Char('|')))
                    grid->setRowExpanded(*it, false);
            }
        }
    }

    for (int i = 0; i < grid->columnCount(); ++i) {
        const auto width = storedInt(section, QStringLiteral("WIDTH%1").arg(i + 1), -1);
        // The -1 default marks a missing width; a stored width above the qint16 range or below 0
        // is also ignored.
        if (!width || *width < 0 || *width > std::numeric_limits<qint16>::max())
            continue;
        grid->setColumnWidth(i, toPixels(*width));
    }
}

} // namespace basSingle

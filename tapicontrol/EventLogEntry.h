#pragma once

#include <QString>
#include <array>

// One line of the control's event log: 37 text columns. Column 0 (the time) is filled by the writer,
// column 1 is the entry name; a column that the event does not fill stays empty.
struct EventLogEntry
{
    static constexpr int kColumns = 37;
    std::array<QString, kColumns> columns;

    QString name() const { return columns[1]; }
    QString column(int index) const { return columns[static_cast<std::size_t>(index)]; }
};

#pragma once

#include <vector>

// A per-device table with the slots -1 to count - 1; slot -1 belongs to no device (reports about the TAPI
// application as a whole). Sizing it fills every slot with a fresh record.
template <typename Record> class DeviceTable
{
public:
    DeviceTable() { resize(0); }
    void resize(int count) { m_slots.assign(static_cast<std::size_t>(count < 0 ? 1 : count + 1), Record{}); }
    // The number of device slots, slot -1 not counted.
    int count() const { return static_cast<int>(m_slots.size()) - 1; }
    bool has(int device) const { return device >= -1 && device + 1 < static_cast<int>(m_slots.size()); }
    Record& operator[](int device) { return m_slots[static_cast<std::size_t>(device + 1)]; }
    const Record& operator[](int device) const { return m_slots[static_cast<std::size_t>(device + 1)]; }

private:
    std::vector<Record> m_slots;
};

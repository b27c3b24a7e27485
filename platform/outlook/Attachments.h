#pragma once

#include "platform/outlook/Attachment.h"

#include <QList>

namespace outlook {

// An item's attachments. Asking for a name or position that is not there is an error, as the address
// book program it stands in for answers it.
class Attachments
{
public:
    explicit Attachments(QList<Attachment> items = {}) : m_items(std::move(items)) {}

    int Count() const { return int(m_items.size()); }
    // By file name (without regard to case); ComError when no attachment has it.
    const Attachment& Item(const QString& fileName) const;
    // By position from 1; ComError outside 1..Count.
    const Attachment& Item(int position) const;

private:
    QList<Attachment> m_items;
};

} // namespace outlook

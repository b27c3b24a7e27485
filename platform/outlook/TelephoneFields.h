#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The ten telephone properties of a contact and the vCard TEL types that stand for each of them: one
// table for reading, writing and every search, so the order is the same everywhere.
namespace outlook::telephone {

struct Field
{
    const char* property; // PrimaryTelephoneNumber ... MobileTelephoneNumber
    QStringList writtenTypes;
    const char* label; // what an address book calls the field: "Mobile", "Company phone" ...
};

constexpr int kFieldCount = 10;
// In the order every search and the number buffer visit them.
const std::array<Field, kFieldCount>& fields();
// The property names in table order.
QStringList propertyNames();
// The table position (0-9) of a property name (without regard to case); -1 for none.
int indexOf(const QString& property);
// Gives each TEL (by its lower-case TYPE values) a field. `taken` marks fields already given; the result
// is the field for this TEL, or -1 when all fields are taken. TELs of a type of their own get the field
// of that type first, a second work or home number the second field, anything else the first free one.
int assign(const QStringList& types, std::array<bool, kFieldCount>& taken);

} // namespace outlook::telephone

#pragma once

#include <QList>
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
// Gives the TELs of one card (each by its lower-case TYPE values, in card order) their fields: the result
// holds each TEL's table position, or -1 for a TEL beyond the ten fields. A number goes to the field of
// its meaning (home, then home 2; work, then business 2; cell; fax with home or work; car; main; pref
// alone to primary). A number whose type has no field of its own (pager, other, a second cell, none)
// takes a free field that is searched but not read as the home, work or mobile number: home 2, business
// 2, car, company main, and only when those are taken any other free one.
QList<int> assignAll(const QList<QStringList>& typesOfEach);

// Tells a reader, one TEL at a time in card order, which TELs it must keep so that assignAll() of the kept ones
// gives every field the number it takes among all of the card's: each whose type takes a field of its own that is
// still free, and the first eleven others (ten may fill the fields left over, the eleventh is the first beyond
// them, which the log names). Whatever else a card holds, at most twenty-one TELs are kept.
class Tally
{
public:
    bool keep(const QStringList& types);

private:
    std::array<bool, kFieldCount> m_taken{};
    int m_others = 0;
};
} // namespace outlook::telephone

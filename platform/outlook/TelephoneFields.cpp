#include "platform/outlook/TelephoneFields.h"

#include <initializer_list>

namespace outlook::telephone {

namespace {

enum Slot
{
    Primary,
    Business,
    Business2,
    BusinessFax,
    Car,
    CompanyMain,
    Home2,
    Home,
    HomeFax,
    Mobile,
};

bool has(const QStringList& types, const char* type)
{
    return types.contains(QLatin1String(type));
}

// The field a TEL's type gives it; -1 when its type has none of its own or that field is taken.
int ownField(const QStringList& types, const std::array<bool, kFieldCount>& taken)
{
    auto firstFree = [&](std::initializer_list<Slot> candidates) {
        for (const Slot s : candidates)
            if (!taken[s])
                return int(s);
        return -1;
    };
    // The marks this program writes for the fields that have no type of their own.
    if (has(types, "x-business2"))
        return firstFree({Business2});
    if (has(types, "x-home2"))
        return firstFree({Home2});
    if (has(types, "x-company-main"))
        return firstFree({CompanyMain});
    if (has(types, "fax")) {
        if (has(types, "work"))
            return firstFree({BusinessFax});
        if (has(types, "home"))
            return firstFree({HomeFax});
        return firstFree({BusinessFax, HomeFax});
    }
    // A pager is no home or work telephone, whatever else its type says.
    if (has(types, "pager"))
        return -1;
    if (has(types, "car"))
        return firstFree({Car});
    if (has(types, "cell"))
        return firstFree({Mobile});
    if (has(types, "main"))
        return firstFree({CompanyMain});
    if (has(types, "work"))
        return firstFree({Business, Business2});
    if (has(types, "home"))
        return firstFree({Home, Home2});
    if (has(types, "pref")) {
        // Only a number marked preferred and nothing else is the primary one.
        for (const QString& t : types)
            if (t != QLatin1String("pref") && t != QLatin1String("voice"))
                return -1;
        return firstFree({Primary});
    }
    return -1;
}

} // namespace

const std::array<Field, kFieldCount>& fields()
{
    static const std::array<Field, kFieldCount> table{{
        {"PrimaryTelephoneNumber", {QStringLiteral("pref")}, "Primary phone"},
        {"BusinessTelephoneNumber", {QStringLiteral("work"), QStringLiteral("voice")}, "Business phone"},
        {"Business2TelephoneNumber",
         {QStringLiteral("work"), QStringLiteral("voice"), QStringLiteral("x-business2")},
         "Business phone 2"},
        {"BusinessFaxNumber", {QStringLiteral("work"), QStringLiteral("fax")}, "Business fax"},
        {"CarTelephoneNumber", {QStringLiteral("car")}, "Car phone"},
        {"CompanyMainTelephoneNumber", {QStringLiteral("work"), QStringLiteral("x-company-main")}, "Company phone"},
        {"Home2TelephoneNumber",
         {QStringLiteral("home"), QStringLiteral("voice"), QStringLiteral("x-home2")},
         "Home phone 2"},
        {"HomeTelephoneNumber", {QStringLiteral("home"), QStringLiteral("voice")}, "Home phone"},
        {"HomeFaxNumber", {QStringLiteral("home"), QStringLiteral("fax")}, "Home fax"},
        {"MobileTelephoneNumber", {QStringLiteral("cell")}, "Mobile"},
    }};
    return table;
}

QStringList propertyNames()
{
    QStringList names;
    for (const Field& f : fields())
        names << QString::fromLatin1(f.property);
    return names;
}

int indexOf(const QString& property)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (property.compare(QLatin1String(fields()[i].property), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<int> assignAll(const QList<QStringList>& typesOfEach)
{
    QList<int> result(typesOfEach.size(), -1);
    std::array<bool, kFieldCount> taken{};
    // First every number whose type has a field of its own, so that a pager listed before the home
    // number cannot take the home field.
    QList<qsizetype> others;
    for (qsizetype i = 0; i < typesOfEach.size(); ++i) {
        const int field = ownField(typesOfEach[i], taken);
        if (field >= 0) {
            taken[field] = true;
            result[i] = field;
        } else {
            others << i;
        }
    }
    // Then the rest: first the fields the import does not read as the home, work or mobile number, then
    // whatever is free, so that no number of a card with up to ten is lost.
    static constexpr Slot kSpare[] = {Home2,       Business2, Car,    CompanyMain, HomeFax,
                                      BusinessFax, Primary,   Mobile, Business,    Home};
    for (const qsizetype i : others)
        for (const Slot s : kSpare)
            if (!taken[s]) {
                taken[s] = true;
                result[i] = s;
                break;
            }
    return result;
}

bool Tally::keep(const QStringList& types)
{
    // As assignAll's first pass: a field of its own goes to the first TEL that asks for it.
    const int field = ownField(types, m_taken);
    if (field >= 0) {
        m_taken[field] = true;
        return true;
    }
    return ++m_others <= kFieldCount + 1;
}

} // namespace outlook::telephone

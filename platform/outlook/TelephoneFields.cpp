#include "platform/outlook/TelephoneFields.h"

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

struct Rule
{
    Slot slot;
    QStringList required;
};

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

int assign(const QStringList& types, std::array<bool, kFieldCount>& taken)
{
    // Most specific first: the marks of our own, then fax, car and cell, then work and home.
    static const QList<Rule> rules{
        {Business2, {QStringLiteral("x-business2")}},
        {Home2, {QStringLiteral("x-home2")}},
        {CompanyMain, {QStringLiteral("x-company-main")}},
        {BusinessFax, {QStringLiteral("fax"), QStringLiteral("work")}},
        {HomeFax, {QStringLiteral("fax"), QStringLiteral("home")}},
        {BusinessFax, {QStringLiteral("fax")}},
        {HomeFax, {QStringLiteral("fax")}},
        {Car, {QStringLiteral("car")}},
        {Mobile, {QStringLiteral("cell")}},
        {Business, {QStringLiteral("work")}},
        {Business2, {QStringLiteral("work")}},
        {Home, {QStringLiteral("home")}},
        {Home2, {QStringLiteral("home")}},
        {Primary, {}},
    };
    for (const Rule& rule : rules) {
        if (taken[rule.slot])
            continue;
        bool all = true;
        for (const QString& t : rule.required)
            all = all && types.contains(t);
        if (all) {
            taken[rule.slot] = true;
            return rule.slot;
        }
    }
    // No field of its kind is free: the first free one, so no number is lost.
    for (int i = 0; i < kFieldCount; ++i)
        if (!taken[i]) {
            taken[i] = true;
            return i;
        }
    return -1;
}

} // namespace outlook::telephone

#include "platform/outlook/ContactItem.h"

#include "platform/ansi/PlainText.h"
#include "platform/outlook/Store.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace outlook {

namespace {

QString cleanNumber(QString number)
{
    // A number is one line: whatever would end it goes.
    number.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return number.trimmed();
}

// The longest name or number a log line of a card takes: the size of the buffer's number column.
constexpr int kLoggedTextLength = 255;

// The number a TEL value holds: a text, or a "tel:" address whose parameters (";ext=", ";phone-context=")
// are not part of the number.
QString telNumber(const QString& raw)
{
    QString value = raw.trimmed();
    if (value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        value = value.mid(4);
        const qsizetype parameters = value.indexOf(QLatin1Char(';'));
        if (parameters >= 0)
            value.truncate(parameters);
        return QUrl::fromPercentEncoding(value.toUtf8()).trimmed();
    }
    return unescapeText(value).trimmed();
}

// The number of a TEL line as every reader takes it: a number from outside, without its invisible marks.
QString telephoneText(const VProperty& tel)
{
    return plaintext::outsideNumber(telNumber(tel.value), 0).trimmed();
}

QStringList namePartsOf(const VComponent& card)
{
    const VProperty* n = card.find(QStringLiteral("N"));
    QStringList parts = n ? splitEscaped(n->value, QLatin1Char(';')) : QStringList();
    while (parts.size() < 5)
        parts << QString();
    return parts;
}

// Names and numbers come from cards other programs wrote: control characters in them go before they are
// stored, shown or logged.
QString fullNameOf(const VComponent& card)
{
    return plaintext::withoutControls(card.text(QStringLiteral("FN"))).trimmed();
}

// A card without N: first and last name taken from FN. "Mary Ann Smith": the last word is the last name, the
// words before it the first name; a name of one word is the last name alone.
QPair<QString, QString> namesFromFullName(const VComponent& card)
{
    const QString full = fullNameOf(card).simplified();
    const qsizetype blank = full.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return {QString(), full};
    return {full.left(blank), full.mid(blank + 1)};
}

QString firstNameOf(const VComponent& card)
{
    if (!card.find(QStringLiteral("N")))
        return namesFromFullName(card).first;
    return plaintext::withoutControls(unescapeText(namePartsOf(card)[1])).trimmed();
}

QString lastNameOf(const VComponent& card)
{
    if (!card.find(QStringLiteral("N")))
        return namesFromFullName(card).second;
    return plaintext::withoutControls(unescapeText(namePartsOf(card)[0])).trimmed();
}

// A TEL's TYPE values in lower case; vCard 4.0 marks the preferred number with a parameter of its own.
QStringList telTypes(const VProperty& tel)
{
    QStringList types = tel.types();
    if (tel.hasParam(QStringLiteral("PREF")) && !types.contains(QLatin1String("pref")))
        types << QStringLiteral("pref");
    return types;
}

// The property index of each field's TEL (-1 for none); the indexes of the TELs beyond the ten fields, in
// card order, go to `beyond`. One pass over the card, whatever its number of TELs.
std::array<int, telephone::kFieldCount> telephonePlaces(const VComponent& card, QList<int>& beyond)
{
    std::array<int, telephone::kFieldCount> places;
    places.fill(-1);
    QList<int> positions;
    QList<QStringList> types;
    for (int i = 0; i < card.properties.size(); ++i) {
        const VProperty& p = card.properties[i];
        if (p.name != QLatin1String("TEL"))
            continue;
        positions << i;
        types << telTypes(p);
    }
    const QList<int> fields = telephone::assignAll(types);
    for (qsizetype n = 0; n < fields.size(); ++n) {
        if (fields[n] >= 0)
            places[fields[n]] = positions[n];
        else
            beyond << positions[n];
    }
    return places;
}

// One log line for a card's numbers beyond the ten fields, however many they are; said once per card and
// not each time the card is read again. The number buffer reads cards on a thread of its own.
void noteNotKept(const VComponent& card, const QString& file, const QList<int>& beyond)
{
    // A reader that keeps only the TELs the fields may take keeps the first one beyond them, and counts the rest.
    const qsizetype notKept = beyond.size() + card.passedOver.value(QStringLiteral("TEL"));
    if (beyond.isEmpty())
        return;
    // Cut as the address book's buffer stores a number, so that a huge one cannot flood the log.
    const QString first = plaintext::outsideNumber(telNumber(card.properties[beyond.first()].value), kLoggedTextLength);
    const QString name = cardName(card);
    const QString who = plaintext::outsideText(name.isEmpty() ? file : name, kLoggedTextLength);
    const QString more = QString::number(notKept - 1);
    {
        static QMutex mutex;
        static QSet<QString> told;
        const QString key = file + QChar(0) + who + QChar(0) + first + QChar(0) + more;
        const QMutexLocker lock(&mutex);
        if (told.size() >= 10000 || told.contains(key))
            return;
        told.insert(key);
    }
    if (notKept == 1)
        Store::log(
            QStringLiteral("Address book: %1 has more than ten telephone numbers; %2 is not kept").arg(who, first));
    else
        Store::log(QStringLiteral("Address book: %1 has more than ten telephone numbers; %2 and %3 more are not kept")
                       .arg(who, first, more));
}

// What the lookups keep of one component: see lookupLines().
class LookupLines : public LineFilter
{
public:
    explicit LookupLines(bool card) : m_card(card) {}
    bool keep(const VProperty& line) override
    {
        if (line.name == QLatin1String("TEL"))
            return m_card && m_tels.keep(telTypes(line));
        // The lines a contact item reads, each by its first line of that name.
        static const QStringList read{QStringLiteral("UID"),
                                      QStringLiteral("FN"),
                                      QStringLiteral("N"),
                                      QStringLiteral("ORG"),
                                      QStringLiteral("PHOTO"),
                                      QStringLiteral("KIND"),
                                      QStringLiteral("X-ADDRESSBOOKSERVER-KIND")};
        if (!(m_card ? read.contains(line.name) : line.name == QLatin1String("UID")) || m_seen.contains(line.name))
            return false;
        m_seen << line.name;
        return true;
    }

private:
    bool m_card;
    QStringList m_seen;
    telephone::Tally m_tels;
};

} // namespace

LineFilters lookupLines()
{
    return [](const QString& component) -> std::unique_ptr<LineFilter> {
        return std::make_unique<LookupLines>(component == QLatin1String("VCARD"));
    };
}

QString cardMessageClass(const VComponent& card)
{
    const QString kind = card.text(QStringLiteral("KIND")).trimmed();
    const QString appleKind = card.text(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")).trimmed();
    if (kind.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0 ||
        appleKind.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("IPM.DistList");
    return QStringLiteral("IPM.Contact");
}

QList<TelephoneLine> cardTelephoneLines(const VComponent& card)
{
    QList<TelephoneLine> lines;
    for (const VProperty& p : card.properties)
        if (p.name == QLatin1String("TEL"))
            lines.append({telephoneText(p), telTypes(p)});
    return lines;
}

std::array<QString, telephone::kFieldCount> cardTelephones(const VComponent& card, const QString& file)
{
    QList<int> beyond;
    const std::array<int, telephone::kFieldCount> places = telephonePlaces(card, beyond);
    noteNotKept(card, file, beyond);
    std::array<QString, telephone::kFieldCount> numbers;
    for (int f = 0; f < telephone::kFieldCount; ++f)
        if (places[f] >= 0)
            numbers[f] = telephoneText(card.properties[places[f]]);
    return numbers;
}

ContactItem::ContactItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent card, int place)
    : OutlookItem(std::move(store), std::move(folder), std::move(file), std::move(card), place)
{
    mapTelephones();
}

std::unique_ptr<ContactItem> ContactItem::createNew(std::shared_ptr<Store> store, const QString& folder)
{
    VComponent card;
    card.name = QStringLiteral("VCARD");
    card.properties << VProperty{QString(), QStringLiteral("VERSION"), {}, QStringLiteral("3.0")};
    card.properties << VProperty{
        QString(), QStringLiteral("UID"), {}, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    card.properties << VProperty{QString(), QStringLiteral("N"), {}, QStringLiteral(";;;;")};
    card.properties << VProperty{QString(), QStringLiteral("FN"), {}, QString()};
    return std::make_unique<ContactItem>(std::move(store), folder, QString(), card);
}

void ContactItem::mapTelephones()
{
    QList<int> beyond;
    m_tel = telephonePlaces(m_component, beyond);
    noteNotKept(m_component, m_file, beyond);
}

QString ContactItem::MessageClass() const
{
    return cardMessageClass(m_component);
}

QStringList ContactItem::nameParts() const
{
    return namePartsOf(m_component);
}

QString ContactItem::FirstName() const
{
    return firstNameOf(m_component);
}

QString ContactItem::LastName() const
{
    return lastNameOf(m_component);
}

QString ContactItem::FullName() const
{
    return fullNameOf(m_component);
}

QString cardName(const QString& fullName, const QString& firstName, const QString& lastName)
{
    if (!fullName.isEmpty())
        return fullName;
    return (firstName + QLatin1Char(' ') + lastName).trimmed();
}

QString cardName(const VComponent& card)
{
    return cardName(fullNameOf(card), firstNameOf(card), lastNameOf(card));
}

QString ContactItem::CompanyName() const
{
    const VProperty* org = m_component.find(QStringLiteral("ORG"));
    return org ? plaintext::withoutControls(unescapeText(splitEscaped(org->value, QLatin1Char(';')).first())).trimmed()
               : QString();
}

void ContactItem::setNamePart(int index, const QString& value)
{
    QStringList parts = nameParts();
    if (!m_component.find(QStringLiteral("N"))) {
        // The other name, read from FN so far, is kept.
        const auto [first, last] = namesFromFullName(m_component);
        parts[0] = escapeText(last);
        parts[1] = escapeText(first);
    }
    parts[index] = escapeText(value);
    const QString joined = parts.join(QLatin1Char(';'));
    if (VProperty* n = m_component.find(QStringLiteral("N")))
        n->value = joined;
    else
        m_component.properties << VProperty{QString(), QStringLiteral("N"), {}, joined};
    const QString full = (FirstName() + QLatin1Char(' ') + LastName()).trimmed();
    if (VProperty* fn = m_component.find(QStringLiteral("FN")))
        fn->value = escapeText(full);
    else
        m_component.properties << VProperty{QString(), QStringLiteral("FN"), {}, escapeText(full)};
}

void ContactItem::setFirstName(const QString& name)
{
    setNamePart(1, name);
}

void ContactItem::setLastName(const QString& name)
{
    setNamePart(0, name);
}

void ContactItem::setCompanyName(const QString& name)
{
    m_component.setText(QStringLiteral("ORG"), name);
}

QString ContactItem::telephone(int index) const
{
    if (index < 0 || index >= telephone::kFieldCount || m_tel[index] < 0)
        return QString();
    return telephoneText(m_component.properties[m_tel[index]]);
}

void ContactItem::setTelephone(int index, const QString& number)
{
    if (index < 0 || index >= telephone::kFieldCount)
        return;
    const QString value = cleanNumber(number);
    if (m_tel[index] >= 0) {
        if (value.isEmpty()) {
            m_component.properties.removeAt(m_tel[index]);
            mapTelephones();
            return;
        }
        VProperty& p = m_component.properties[m_tel[index]];
        p.removeParam(QStringLiteral("VALUE"));
        p.value = value;
        return;
    }
    if (value.isEmpty())
        return;
    VProperty p;
    p.name = QStringLiteral("TEL");
    p.setParam(QStringLiteral("TYPE"), telephone::fields()[index].writtenTypes);
    p.value = value;
    m_component.properties << p;
    mapTelephones();
}

QByteArray ContactItem::pictureData() const
{
    const VProperty* photo = m_component.find(QStringLiteral("PHOTO"));
    if (!photo)
        return QByteArray();
    const QString value = photo->value.trimmed();
    if (value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        if (comma < 0)
            return QByteArray();
        const QString meta = value.mid(5, comma - 5);
        const QByteArray payload = value.mid(comma + 1).toLatin1();
        if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            return QByteArray::fromBase64(payload);
        return QByteArray::fromPercentEncoding(payload);
    }
    // A photo given by address (http:, file: ...) is never followed.
    if (value.contains(QLatin1Char(':')))
        return QByteArray();
    for (const QString& v : photo->param(QStringLiteral("VALUE")))
        if (v.compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0 ||
            v.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0)
            return QByteArray();
    // vCard 2.1 also writes the encoding as a bare parameter ("PHOTO;BASE64:"), read as a type.
    bool base64 = false;
    for (const QString& e : photo->param(QStringLiteral("ENCODING")) + photo->param(QStringLiteral("TYPE")))
        base64 = base64 || e.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ||
                 e.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0;
    if (!base64)
        return QByteArray();
    QByteArray payload = value.toLatin1();
    payload.replace(' ', QByteArray()).replace('\t', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(payload);
    return decoded ? *decoded : QByteArray();
}

void ContactItem::setPicture(const QByteArray& jpeg)
{
    m_component.removeAll(QStringLiteral("PHOTO"));
    if (jpeg.isEmpty())
        return;
    VProperty p;
    p.name = QStringLiteral("PHOTO");
    const QString version = m_component.text(QStringLiteral("VERSION")).trimmed();
    if (version.startsWith(QLatin1String("4"))) {
        p.value = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
    } else {
        p.setParam(QStringLiteral("ENCODING"),
                   {version.startsWith(QLatin1String("2")) ? QStringLiteral("BASE64") : QStringLiteral("b")});
        p.setParam(QStringLiteral("TYPE"), {QStringLiteral("JPEG")});
        p.value = QString::fromLatin1(jpeg.toBase64());
    }
    m_component.properties << p;
    mapTelephones();
}

Attachments ContactItem::Attachments() const
{
    const QByteArray picture = pictureData();
    if (picture.isEmpty())
        return outlook::Attachments();
    return outlook::Attachments({Attachment(QStringLiteral("ContactPicture.jpg"), picture)});
}

void ContactItem::beforeSave()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (VProperty* rev = m_component.find(QStringLiteral("REV")))
        rev->value = stamp;
    else
        m_component.properties << VProperty{QString(), QStringLiteral("REV"), {}, stamp};
}

} // namespace outlook

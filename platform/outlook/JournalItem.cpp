/*
 * Implements the journal item on top of OutlookItem's component, which for a journal is a
 * VCALENDAR that wraps a VJOURNAL. Every getter and setter reaches that VJOURNAL through fields().
 * Dates are stored as local iCalendar date-time text. Each linked contact is one RELATED-TO
 * carrying the contact's UID. beforeSave renews DTSTAMP just before OutlookItem::Save serializes
 * the component.
 */
#include "platform/outlook/JournalItem.h"

#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

namespace outlook {

namespace {

const QString kEnd = QStringLiteral("X-CALINDO-END");

QString dateText(const QDateTime& when)
{
    // There is no zone suffix, so the text is a floating local time; this is why setDate converts
    // to local time first.
    return when.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// Accepts yyyyMMdd'T'HHmmss with or without a trailing Z, or a bare yyyyMMdd. A missing property
// or any other text gives an invalid QDateTime.
QDateTime parseDate(const VProperty* p)
{
    if (!p)
        return QDateTime();
    QString value = p->value.trimmed();
    const bool utc = value.endsWith(QLatin1Char('Z'));
    if (utc)
        value.chop(1);
    QDateTime when = QDateTime::fromString(value, QStringLiteral("yyyyMMdd'T'HHmmss"));
    // A date without a time is taken as midnight at the start of that day.
    if (!when.isValid())
        when = QDateTime(QDate::fromString(value, QStringLiteral("yyyyMMdd")), QTime(0, 0));
    // Only a value ending in Z is read as UTC and converted to local time; every other value is
    // taken as local already.
    if (utc && when.isValid()) {
        when.setTimeZone(QTimeZone::utc());
        when = when.toLocalTime();
    }
    return when;
}

void setDate(VComponent& c, const QString& name, const QDateTime& when)
{
    // Every earlier copy of the property is removed first, so at most one remains. An invalid date
    // only removes the property.
    c.removeAll(name);
    if (when.isValid())
        c.properties << VProperty{QString(), name, {}, dateText(when.toLocalTime())};
}

} // namespace

JournalItem::JournalItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent calendar, int place)
    : OutlookItem(std::move(store), std::move(folder), std::move(file), std::move(calendar), place)
{
}

// The new calendar has no file and a fresh random UID in its VJOURNAL, so its EntryID is that UID
// and Save names the file after it. It starts in the category "Phone call".
std::unique_ptr<JournalItem> JournalItem::createNew(std::shared_ptr<Store> store, const QString& folder)
{
    VComponent calendar;
    calendar.name = QStringLiteral("VCALENDAR");
    calendar.properties << VProperty{QString(), QStringLiteral("VERSION"), {}, QStringLiteral("2.0")};
    calendar.properties << VProperty{
        QString(), QStringLiteral("PRODID"), {}, QStringLiteral("-//Veloran//Calindo//EN")};
    VComponent journal;
    journal.name = QStringLiteral("VJOURNAL");
    journal.properties << VProperty{
        QString(), QStringLiteral("UID"), {}, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    journal.properties << VProperty{QString(), QStringLiteral("CATEGORIES"), {}, QStringLiteral("Phone call")};
    calendar.children << journal;
    return std::make_unique<JournalItem>(std::move(store), folder, QString(), calendar);
}

VComponent& JournalItem::fields()
{
    // The first VJOURNAL child is used. When there is none, this non-const version appends an
    // empty one, so setters always have a place to write.
    for (VComponent& child : m_component.children)
        if (child.name == QLatin1String("VJOURNAL"))
            return child;
    VComponent journal;
    journal.name = QStringLiteral("VJOURNAL");
    m_component.children << journal;
    return m_component.children.last();
}

const VComponent& JournalItem::fields() const
{
    for (const VComponent& child : m_component.children)
        if (child.name == QLatin1String("VJOURNAL"))
            return child;
    // The const version changes nothing: without a VJOURNAL it reads from one shared empty
    // component, so the getters return empty text or invalid dates.
    static const VComponent none;
    return none;
}

QDateTime JournalItem::Start() const
{
    return parseDate(fields().find(QStringLiteral("DTSTART")));
}

QDateTime JournalItem::End() const
{
    return parseDate(fields().find(kEnd));
}

QString JournalItem::Subject() const
{
    return fields().text(QStringLiteral("SUMMARY"));
}

QString JournalItem::Body() const
{
    return fields().text(QStringLiteral("DESCRIPTION"));
}

void JournalItem::setStart(const QDateTime& when)
{
    setDate(fields(), QStringLiteral("DTSTART"), when);
}

void JournalItem::setEnd(const QDateTime& when)
{
    setDate(fields(), kEnd, when);
}

void JournalItem::setSubject(const QString& text)
{
    fields().setText(QStringLiteral("SUMMARY"), text);
}

void JournalItem::setBody(const QString& text)
{
    fields().setText(QStringLiteral("DESCRIPTION"), text);
}

QStringList JournalItem::links() const
{
    // Every RELATED-TO property counts, in the order the component holds them, each trimmed.
    QStringList uids;
    for (const VProperty& p : fields().properties)
        if (p.name == QLatin1String("RELATED-TO"))
            uids << p.value.trimmed();
    return uids;
}

void JournalItem::addLink(const ContactItem& contact)
{
    // An unsaved contact, or one whose file has since disappeared, is refused before the journal
    // changes.
    if (!contact.Saved() || !QFileInfo::exists(contact.filePath()))
        throw ComError(-2147221233, QStringLiteral("The contact to link no longer exists."),
                       QStringLiteral("Calindo.Outlook"));
    const QString uid = contact.EntryID();
    // A contact without a UID is not linked and no error is raised; a UID that is already linked
    // is not added a second time.
    if (uid.isEmpty() || links().contains(uid))
        return;
    fields().properties << VProperty{QString(), QStringLiteral("RELATED-TO"), {}, uid};
}

void JournalItem::beforeSave()
{
    VComponent& journal = fields();
    // The stamp is UTC with a Z, unlike DTSTART. It replaces any earlier stamp and goes in as the
    // second property, or as the first when the journal has no properties.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    journal.removeAll(QStringLiteral("DTSTAMP"));
    journal.properties.insert(std::min<qsizetype>(1, journal.properties.size()),
                              VProperty{QString(), QStringLiteral("DTSTAMP"), {}, stamp});
}

} // namespace outlook

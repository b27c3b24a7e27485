#pragma once

#include "platform/outlook/OutlookItem.h"

#include <QDateTime>
#include <QStringList>

namespace outlook {

class ContactItem;

// A journal entry: an iCalendar VJOURNAL. Start is DTSTART, End is X-CALINDO-END (a journal entry has no
// end of its own in iCalendar), Subject SUMMARY, Body DESCRIPTION, and each linked contact one RELATED-TO
// with the contact's UID.
class JournalItem : public OutlookItem
{
    Q_OBJECT
    Q_PROPERTY(QDateTime Start READ Start WRITE setStart)
    Q_PROPERTY(QDateTime End READ End WRITE setEnd)
    Q_PROPERTY(QString Subject READ Subject WRITE setSubject)
    Q_PROPERTY(QString Body READ Body WRITE setBody)

public:
    JournalItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent calendar, int place = 0);
    static std::unique_ptr<JournalItem> createNew(std::shared_ptr<Store> store, const QString& folder);

    QString MessageClass() const override { return QStringLiteral("IPM.Activity"); }
    QDateTime Start() const;
    QDateTime End() const;
    QString Subject() const;
    QString Body() const;
    void setStart(const QDateTime& when);
    void setEnd(const QDateTime& when);
    void setSubject(const QString& text);
    void setBody(const QString& text);

    // The UIDs of the linked contacts.
    QStringList links() const;
    // Links the contact (once). A contact that has no file (never saved, or deleted meanwhile) cannot be
    // linked: ComError.
    void addLink(const ContactItem& contact);

protected:
    VComponent& fields() override;
    const VComponent& fields() const override;
    QString fileSuffix() const override { return QStringLiteral(".ics"); }
    void beforeSave() override;
};

} // namespace outlook

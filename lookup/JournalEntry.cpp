/*
 * Writes or updates the address book's journal entry for one call record, when the address book is
 * available and Outlook\AddToJournal reads "1". The record's OutlookJournalEntry property decides
 * the path: with no entry there, one is added to the default journal folder and given its subject
 * and body; with one, only the times and the contact link are written again. After the first Save
 * the new entry is parented to the record and stored in that property, so later calls find it
 * there. COM errors end the write and are reported through RaiseError.
 */
#include "lookup/JournalEntry.h"

#include "common/ErrorReport.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/LookupHost.h"
#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/NameSpace.h"

#include <QDateTime>
#include <QVariant>

namespace lookup {

namespace {

// A missing setting defaults to "0", so the flag is on only for a stored value that trims to
// exactly "1".
bool settingIsOne(const QString& name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Outlook"), name, QStringLiteral("0")).toString().trimmed() ==
           QLatin1String("1");
}

QString textOf(const QObject* record, const char* name)
{
    return record->property(name).toString();
}

} // namespace

void AddJournalEntry(LookupHost& host, qint32 dbCallId, QObject*& record)
{
    if (!host.outlookAvailable() || !settingIsOne(QStringLiteral("AddToJournal")))
        return;
    try {
        // A null record is loaded from the row id and handed back through the reference, owned by
        // the caller; with no such row nothing is written.
        if (!record) {
            record = host.loadCall(dbCallId);
            if (!record)
                return;
        }
        auto* entry = qobject_cast<outlook::JournalItem*>(record->property("OutlookJournalEntry").value<QObject*>());
        std::unique_ptr<outlook::JournalItem> fresh;
        const bool isNew = entry == nullptr;
        if (isNew) {
            auto item = basCalindo::GetOutlook()
                            ->GetNamespace(QStringLiteral("MAPI"))
                            .GetDefaultFolder(outlook::NameSpace::olFolderJournal)
                            .Items()
                            .Add(QStringLiteral("IPM.Activity"));
            // `fresh` owns the new item until it is saved and parented: if anything throws first,
            // the unsaved item is deleted with it.
            fresh.reset(qobject_cast<outlook::JournalItem*>(item.release()));
            entry = fresh.get();
        }
        const QDateTime start = record->property("CallStart").toDateTime();
        const QDateTime end = record->property("CallEnd").toDateTime();
        entry->setStart(start);
        // The end is written only for an answered call whose two times are valid and in order,
        // e.g. answered 10:00 to 10:05; otherwise the entry keeps only its start.
        if (record->property("Answered").toBool() && start.isValid() && end.isValid() && start < end)
            entry->setEnd(end);

        QString body;
        if (isNew) {
            const bool outgoing = record->property("Outgoing").toBool();
            const QString name = textOf(record, outgoing ? "CalledName" : "CallerName");
            const QString number = textOf(record, outgoing ? "CalledID" : "CallerID");
            const QString extra = textOf(record, outgoing ? "CalledExtra" : "CallerExtra");
            // The name comes first, then the number; with both empty the subject names no party.
            const QString party = name.isEmpty() ? number : name;
            QString subject;
            if (outgoing)
                subject = party.isEmpty() ? host.getTranslation(QStringLiteral("Outgoing call"))
                                          : host.getTranslation(QStringLiteral("Outgoing call to %s"), {party});
            else
                subject = party.isEmpty() ? host.getTranslation(QStringLiteral("Incoming call"))
                                          : host.getTranslation(QStringLiteral("Incoming call from %s"), {party});
            entry->setSubject(subject);
            // Extra text goes after the subject in parentheses, e.g. "Incoming call from Ann
            // (Sales)".
            if (!extra.isEmpty())
                entry->setSubject(entry->Subject() + QStringLiteral(" (") + extra + QLatin1Char(')'));
            body = host.getTranslation(QStringLiteral("Name: %s{\\r}Number: %s{\\r}%s"), {name, number, extra});
        }

        if (auto* contact = qobject_cast<outlook::ContactItem*>(record->property("OutlookContact").value<QObject*>())) {
            try {
                // A link that throws is skipped, so the entry is still saved without it.
                entry->addLink(*contact);
            } catch (const ComError&) {
                // A contact that cannot be linked leaves the entry without the link.
            }
        }
        if (isNew)
            entry->setBody(body);
        entry->Save();
        if (isNew) {
            host.LogStr(QLatin1Char('[') + textOf(record, "CallID") + QStringLiteral("] ") +
                        host.getTranslation(QStringLiteral("Address book journal entry added")));
            // The entry lives with the call record.
            fresh.release()->setParent(record);
            record->setProperty("OutlookJournalEntry", QVariant::fromValue<QObject*>(entry));
        }
        // An invalid end or one before the start counts as unanswered; equal times do not. Only
        // then, with OpenJournalEntry at "1" and a valid start, is the entry shown.
        const bool neverAnswered = !end.isValid() || start > end;
        if (settingIsOne(QStringLiteral("OpenJournalEntry")) && start.isValid() && neverAnswered)
            entry->Display();
    } catch (const ComError& error) {
        // The COM error's description, number and source are passed on with no message text of its
        // own.
        basFuncs::RaiseError(QString(), ErrInfo{error.description(), int(error.number()), error.source(), 0}, true);
    }
}

} // namespace lookup

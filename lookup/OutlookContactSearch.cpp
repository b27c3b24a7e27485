#include "lookup/OutlookContactSearch.h"

#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/NumberRule.h"
#include "common/OutlookHelpers.h"
#include "common/TextHelpers.h"
#include "platform/com/ComError.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/TelephoneFields.h"

#include <QSet>

namespace lookup {

namespace {

ErrInfo errInfo(const ComError& e)
{
    return ErrInfo{e.description(), int(e.number()), e.source(), 0};
}

bool isContact(const outlook::OutlookItem& item)
{
    return item.MessageClass().left(11) == QLatin1String("IPM.Contact");
}

// The first contact of the items (by position) with a field that holds the number; its value in `matched`.
std::unique_ptr<outlook::ContactItem> search(const outlook::Items& items, const NumberRule& rule,
                                             const NumberRule::Form& wanted, QString& matched, QSet<QString>* skipFiles)
{
    for (int i = 1; i <= items.Count(); ++i) {
        try {
            std::unique_ptr<outlook::OutlookItem> item = items.Item(i);
            if (!item || (skipFiles && skipFiles->contains(item->filePath())) || !isContact(*item))
                continue;
            auto* contact = qobject_cast<outlook::ContactItem*>(item.get());
            if (!contact)
                continue;
            for (int f = 0; f < outlook::telephone::kFieldCount; ++f) {
                const QString value = contact->telephone(f);
                if (rule.matches(value, wanted)) {
                    matched = value;
                    item.release();
                    return std::unique_ptr<outlook::ContactItem>(contact);
                }
            }
        } catch (const ComError&) {
            // One item that cannot be read does not end the search.
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<outlook::ContactItem> FindOutlookContact(const outlook::Folder& folder, QString& number,
                                                         const NumberRule& rule)
{
    const NumberRule::Form wanted = rule.form(number);
    if (wanted.key.isEmpty())
        return nullptr;
    try {
        const QString digits = basFuncs::PureTelNumber(number);
        QStringList tests;
        for (const QString& property : outlook::telephone::propertyNames())
            tests << QLatin1Char('[') + property + QStringLiteral("] = '") + digits + QLatin1Char('\'');
        const outlook::Items all = folder.Items();
        const outlook::Items restricted = all.Restrict(tests.join(QStringLiteral(" OR ")));
        QString matched;
        std::unique_ptr<outlook::ContactItem> found;
        QSet<QString> tried;
        if (restricted.Count() > 0) {
            found = search(restricted, rule, wanted, matched, nullptr);
            for (int i = 1; !found && i <= restricted.Count(); ++i)
                tried.insert(restricted.Item(i)->filePath());
        }
        // Exact digits are only a shortcut: a stored "+49 30 1234567" is not among them, so the other
        // items are searched too before giving up.
        if (!found && all.Count() > 0)
            found = search(all, rule, wanted, matched, &tried);
        if (found && !matched.isEmpty()) {
            number = matched;
            return found;
        }
        return nullptr;
    } catch (const ComError& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
        return nullptr;
    }
}

bool isNewOutlook(const QString& version)
{
    // The leading number of the text, as the old Val() read it.
    const QString text = version.left(2) + QStringLiteral("00");
    QString number;
    bool dot = false;
    for (const QChar c : text) {
        if (c.isDigit())
            number += c;
        else if (c == QLatin1Char('.') && !dot) {
            dot = true;
            number += c;
        } else
            break;
    }
    return number.toDouble() >= 11;
}

QString ContactPhoto(const outlook::ContactItem& contact)
{
    QString picture;
    try {
        if (!contact.HasPicture())
            return picture;
        const outlook::Attachments attachments = contact.Attachments();
        for (const char* name : {"ContactPicture.jpg", "ContactPhoto", "ContactPhoto.dat"}) {
            if (!picture.isEmpty())
                break;
            const outlook::Attachment& att = attachments.Item(QString::fromLatin1(name));
            if (!att.PathName().isEmpty() && m_FileSystem::FileExists(att.PathName())) {
                picture = att.PathName();
            } else {
                picture = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
                att.SaveAsFile(picture);
            }
        }
        if (picture.isEmpty() && attachments.Count() > 0) {
            picture = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
            attachments.Item(1).SaveAsFile(picture);
        }
    } catch (const ComError&) {
        // The steps end here with what they have; a picture whose save failed is no picture.
        if (!picture.isEmpty() && !m_FileSystem::FileExists(picture))
            picture.clear();
    }
    return picture;
}

QString SaveOutlookContactPhoto(const QString& entryId)
{
    if (entryId.isEmpty())
        return QString();
    try {
        const std::shared_ptr<outlook::Application> ol = basCalindo::GetOutlook();
        std::unique_ptr<outlook::OutlookItem> item = ol->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(entryId);
        auto* contact = qobject_cast<outlook::ContactItem*>(item.get());
        if (!contact || !isNewOutlook(ol->Version()))
            return QString();
        return ContactPhoto(*contact);
    } catch (const ComError&) {
        return QString();
    }
}

} // namespace lookup

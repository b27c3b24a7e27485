/*
 * Implements what every store item shares: its ids, writing its file, and its window. An item
 * comes either from a component of a file or, when new, without a file. keepFindable puts a new
 * item into a process-wide table keyed by entry id; unsavedItem reads that table, and Save and the
 * destructor clear entries from it. Save writes through a QSaveFile, rewriting only the item's own
 * place in a file of several components, then tells the store where the item lies and emits saved.
 * makeItem chooses the subclass from the component's name.
 */
#include "platform/outlook/OutlookItem.h"

#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/ItemWindow.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

namespace outlook {

namespace {

// Items made here and not saved yet, so that a window can be opened on the very object that will be
// completed and saved.
QHash<QString, QPointer<OutlookItem>>& unsavedItems()
{
    // Entries are QPointers, which turn null when their item is deleted, and the destructor also
    // removes its own entry, so a dead object is not handed out.
    static QHash<QString, QPointer<OutlookItem>> items;
    return items;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Any character other than letters, digits, '.', '_', '@' and '-' becomes '_', so "a/b c" gives
// "a_b_c". A leading dot gets a '_' before it, and the name is cut to 100 characters.
QString fileNameFor(const QString& uid)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._@-]"));
    QString name = uid;
    name.replace(unsafe, QStringLiteral("_"));
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name.left(100);
}

} // namespace

OutlookItem::OutlookItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent component, int place)
    : m_store(std::move(store)), m_folder(std::move(folder)), m_file(std::move(file)),
      m_component(std::move(component)), m_place(place)
{
}

OutlookItem::~OutlookItem()
{
    const QString uid = Store::uidOf(m_component);
    // Only an entry that still points at this object is removed; a later item registered under the
    // same UID stays.
    if (unsavedItems().value(uid) == this)
        unsavedItems().remove(uid);
}

OutlookItem* OutlookItem::unsavedItem(const QString& uid)
{
    OutlookItem* item = unsavedItems().value(uid);
    // An item that has been saved since it was registered is not returned, even while its entry
    // remains.
    return item && !item->Saved() ? item : nullptr;
}

void OutlookItem::keepFindable(OutlookItem* item)
{
    // An item that already has a file, or whose entry id is empty, is not registered. A second
    // item with the same id replaces the first.
    if (item && !item->Saved() && !item->EntryID().isEmpty())
        unsavedItems().insert(item->EntryID(), item);
}

QString OutlookItem::EntryID() const
{
    // Without a store, the entry id is just the UID.
    return m_store ? m_store->entryIdOf(m_component, m_file, m_place) : Store::uidOf(m_component);
}

QString OutlookItem::CardKey() const
{
    return m_store ? m_store->keyOf(m_component, m_file, m_place) : EntryID();
}

void OutlookItem::Save()
{
    // What a reader passed over is not in the component: writing it would lose those lines of the file.
    if (!m_component.passedOver.isEmpty())
        throw ComError(-2147467259, QStringLiteral("The item could not be saved: it was read in part."),
                       QStringLiteral("Calindo.Outlook"));
    // Stamps are renewed before serializing so that they are written, and they stay renewed even
    // if the write then fails.
    beforeSave();
    QString target = m_file;
    if (target.isEmpty()) {
        const QString base = m_folder + QLatin1Char('/') + fileNameFor(EntryID());
        target = base + fileSuffix();
        // A new item never overwrites an existing file: when abc.vcf is taken it tries abc-2.vcf,
        // then abc-3.vcf, and so on.
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = base + QStringLiteral("-%1").arg(n) + fileSuffix();
    }
    QByteArray text = serialize(m_component);
    if (!m_file.isEmpty()) {
        // A file holding several cards keeps the others: only this item's place is written anew.
        QString error;
        QList<VComponent> all = Store::read(m_file, &error);
        // A file that is there but cannot be read whole (a card in it does not end, say) would lose the rest.
        if (all.isEmpty() && QFileInfo::exists(m_file))
            throw ComError(-2147467259,
                           QStringLiteral("The item could not be saved: its file cannot be read: %1").arg(error),
                           QStringLiteral("Calindo.Outlook"));
        // A file holding one component at place 0 is simply replaced with this item's text.
        // Otherwise the file is read again and only index m_place is replaced: with three cards
        // and place 1, cards 0 and 2 are written back as they were read.
        if (all.size() > 1 || m_place > 0) {
            // When the file now has no component at the item's place, the save is refused rather
            // than adding a card to the file.
            if (m_place >= all.size())
                throw ComError(-2147467259, QStringLiteral("The item could not be saved: its file has changed."),
                               QStringLiteral("Calindo.Outlook"));
            all[m_place] = m_component;
            text.clear();
            for (const VComponent& component : all)
                text += serialize(component);
        }
    }
    QSaveFile file(target);
    // The chain stops at the first step that fails. QSaveFile changes the target only on commit,
    // so a failed save leaves the old file as it was.
    const bool written =
        file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnly) && file.write(text) >= 0 && file.commit();
    if (!written)
        throw ComError(-2147467259, QStringLiteral("The item could not be saved: %1").arg(file.errorString()),
                       QStringLiteral("Calindo.Outlook"));
    QFile::setPermissions(target, kOwnerOnly);
    m_file = target;
    // The store notes this place under the entry id only when it had none or its noted file has
    // gone. After that the item is no longer registered as unsaved.
    m_store->noteSaved(EntryID(), target, m_place);
    unsavedItems().remove(EntryID());
    emit saved();
}

void OutlookItem::Display()
{
    displayWindow();
}

QWidget* OutlookItem::displayWindow()
{
    // The window has no parent and deletes itself when closed, so the caller does not own it.
    auto* window = new ItemWindow(this);
    window->show();
    return window;
}

std::unique_ptr<OutlookItem> makeItem(std::shared_ptr<Store> store, const QString& folder, const QString& file,
                                      const VComponent& component, int place)
{
    // Only a VCALENDAR with a VJOURNAL child becomes a journal item. A calendar with other
    // children, or any other component, gives null.
    if (component.name == QLatin1String("VCARD"))
        return std::make_unique<ContactItem>(std::move(store), folder, file, component, place);
    if (component.name == QLatin1String("VCALENDAR"))
        for (const VComponent& child : component.children)
            if (child.name == QLatin1String("VJOURNAL"))
                return std::make_unique<JournalItem>(std::move(store), folder, file, component, place);
    return nullptr;
}

} // namespace outlook

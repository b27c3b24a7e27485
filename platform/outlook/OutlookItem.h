#pragma once

#include "platform/outlook/VObject.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

namespace outlook {

class Store;

// One item of the store: its file (none until it is first saved), the folder it belongs to and the parsed
// component, which keeps every property the item does not know so that a save loses nothing.
class OutlookItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString EntryID READ EntryID)
    Q_PROPERTY(QString CardKey READ CardKey)
    Q_PROPERTY(QString MessageClass READ MessageClass)
    Q_PROPERTY(bool Saved READ Saved)

public:
    ~OutlookItem() override;

    // The item's entry id: its UID, whole, or for an item without one its file's path below the root.
    QString EntryID() const;
    // The key that finds this very item again, also when another shares its UID (Store::keyOf); the entry id
    // while it has no file.
    QString CardKey() const;
    virtual QString MessageClass() const = 0;
    // True once the item has a file.
    bool Saved() const { return !m_file.isEmpty(); }
    QString filePath() const { return m_file; }
    // The item's place among the components of its file (from 0).
    int place() const { return m_place; }
    QString folderPath() const { return m_folder; }

    // Writes the item's file at once and whole (a reader never sees half of it), readable by the owner
    // only. A new item gets a file named after its UID. A failure is thrown as ComError.
    Q_INVOKABLE void Save();
    // Opens the item in a small window: read-only, or editable with a Save button while never saved.
    Q_INVOKABLE void Display();
    // The window Display opens (it deletes itself when closed).
    QWidget* displayWindow();
    // A live item of that UID that was made here and never saved; null when there is none.
    static OutlookItem* unsavedItem(const QString& uid);
    // Makes a new item findable by unsavedItem until it is saved or goes, so that it can be shown by its
    // entry id before it has a file.
    static void keepFindable(OutlookItem* item);

    std::shared_ptr<Store> store() const { return m_store; }
    const VComponent& component() const { return m_component; }

signals:
    // The item has just been written to its file (its first save gives it one).
    void saved();

protected:
    OutlookItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent component, int place = 0);
    // The component that holds UID and the item's fields (the VJOURNAL inside a VCALENDAR).
    virtual VComponent& fields() = 0;
    virtual const VComponent& fields() const = 0;
    virtual QString fileSuffix() const = 0;
    // Called before writing, to refresh stamps such as REV or DTSTAMP.
    virtual void beforeSave() {}

    std::shared_ptr<Store> m_store;
    QString m_folder;
    QString m_file;
    VComponent m_component;
    int m_place = 0;
};

// The item a component of a file (at `place` among them) is: a ContactItem for a vCard, a JournalItem for
// an iCalendar journal; null for anything else.
std::unique_ptr<OutlookItem> makeItem(std::shared_ptr<Store> store, const QString& folder, const QString& file,
                                      const VComponent& component, int place = 0);

} // namespace outlook

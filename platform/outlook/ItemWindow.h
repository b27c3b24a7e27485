#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace outlook {

class OutlookItem;

// A small window showing an item's fields. A saved item is shown read-only; an item that was never saved
// (a contact just made for a caller) can be completed and saved here. It does not own the item: when the
// item goes first, Save is no longer offered. It deletes itself when closed.
class ItemWindow : public QDialog
{
    Q_OBJECT

public:
    // Every text the window shows passes through the program's translation; without one the texts show as
    // written.
    using Translation = std::function<QString(const QString&)>;
    static void setTranslation(Translation translate);

    // Without an item the window lists a contact's fields, empty (as the text export builds it).
    explicit ItemWindow(OutlookItem* item, QWidget* parent = nullptr);

    // The edit box of a field by its property name; null when the window has none.
    QLineEdit* field(const QString& property) const;
    QPushButton* saveButton() const { return m_save; }
    // Writes the edited fields into the item and saves it; false (with the reason shown) on failure.
    bool saveItem();

private:
    QPointer<OutlookItem> m_item;
    QList<QLineEdit*> m_fields;
    QPlainTextEdit* m_body = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace outlook

/*
 * Shows an item as a dialog of labelled line edits: a journal item gets subject, start, end and a
 * body box, anything else the contact's name, company and telephone fields. Each edit is named
 * after the Qt property it shows, and saveItem writes the editable ones back by that name, calls
 * Save, then locks the window. Captions pass through one optional process-wide translation.
 */
#include "platform/outlook/ItemWindow.h"

#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/TelephoneFields.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace outlook {

namespace {

// A field that cannot be changed looks like text, not like an edit box; it can still be selected and copied.
void showReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    edit->setFrame(false);
    QPalette palette = edit->palette();
    // Painting the base in the window colour makes the box blend into the dialog.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

ItemWindow::Translation& translation()
{
    // One function shared by every window; it stays empty until setTranslation is called.
    static ItemWindow::Translation translate;
    return translate;
}

QString text(const char* native)
{
    const QString written = QString::fromUtf8(native);
    // An empty std::function tests false, so captions then appear as written.
    return translation() ? translation()(written) : written;
}

} // namespace

void ItemWindow::setTranslation(Translation translate)
{
    translation() = std::move(translate);
}

ItemWindow::ItemWindow(OutlookItem* item, QWidget* parent) : QDialog(parent), m_item(item)
{
    // Closing destroys the dialog, so no pointer to it may be used after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmOutlookItem"));
    // Only an unsaved item is editable; a window of no item is read-only.
    const bool editable = item && !item->Saved();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // Each field with what an address book calls it. A window of no item lists a contact's fields, empty.
    QList<QPair<QString, const char*>> properties;
    QString title;
    // qobject_cast gives null for no item or a non-journal, so both take the contact branch.
    auto* journal = qobject_cast<JournalItem*>(item);
    if (journal) {
        properties = {
            {QStringLiteral("Subject"), "Subject"}, {QStringLiteral("Start"), "Start"}, {QStringLiteral("End"), "End"}};
        title = journal->Subject();
    } else {
        properties = {{QStringLiteral("FirstName"), "First name"},
                      {QStringLiteral("LastName"), "Last name"},
                      {QStringLiteral("CompanyName"), "Company"}};
        for (const telephone::Field& f : telephone::fields())
            properties.append({QString::fromLatin1(f.property), f.label});
        if (auto* contact = qobject_cast<ContactItem*>(item))
            title = cardName(contact->FullName(), contact->FirstName(), contact->LastName());
    }
    for (const auto& [property, caption] : properties) {
        // Named, so that the text export finds the captions as it finds every window's.
        auto* label = new QLabel(text(caption), this);
        label->setObjectName(QStringLiteral("lbl") + property);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(property);
        // An unknown property name yields an invalid QVariant, shown as empty text.
        const QVariant value = item ? item->property(property.toLatin1().constData()) : QVariant();
        const bool isDate = value.typeId() == QMetaType::QDateTime;
        edit->setText(isDate ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString());
        // Dates stay read-only even when the item is editable, so saveItem never writes text into
        // a date property.
        if (!editable || isDate)
            showReadOnly(edit);
        label->setBuddy(edit);
        form->addRow(label, edit);
        m_fields << edit;
    }
    if (journal) {
        m_body = new QPlainTextEdit(journal->Body(), this);
        m_body->setObjectName(QStringLiteral("Body"));
        m_body->setReadOnly(!editable);
        layout->addWidget(m_body);
    }
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(m_status);
    auto* buttons = new QDialogButtonBox(this);
    auto* closeButton = buttons->addButton(text("&Close"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    if (editable) {
        m_save = buttons->addButton(text("&Save"), QDialogButtonBox::AcceptRole);
        m_save->setObjectName(QStringLiteral("btnSave"));
        // The window closes only if saving succeeded; otherwise it stays open with the error
        // shown.
        connect(m_save, &QPushButton::clicked, this, [this] {
            if (saveItem())
                close();
        });
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Calindo") : title);
}

QLineEdit* ItemWindow::field(const QString& property) const
{
    // Matched without regard to case: "firstname" finds the FirstName edit.
    for (QLineEdit* edit : m_fields)
        if (edit->objectName().compare(property, Qt::CaseInsensitive) == 0)
            return edit;
    return nullptr;
}

bool ItemWindow::saveItem()
{
    if (!m_item) {
        m_status->setText(text("The item is gone."));
        return false;
    }
    // Read-only edits are skipped, so dates are never written back as text.
    for (QLineEdit* edit : m_fields)
        if (!edit->isReadOnly())
            m_item->setProperty(edit->objectName().toLatin1().constData(), edit->text());
    if (m_body)
        m_item->setProperty("Body", m_body->toPlainText());
    try {
        // The values are already set on the item when Save throws; the window stays editable for
        // another try.
        m_item->Save();
    } catch (const ComError& error) {
        m_status->setText(error.description());
        return false;
    }
    // After a save the window looks like one opened on a saved item: nothing editable, Save
    // disabled.
    for (QLineEdit* edit : m_fields)
        showReadOnly(edit);
    if (m_body)
        m_body->setReadOnly(true);
    if (m_save)
        m_save->setEnabled(false);
    return true;
}

} // namespace outlook

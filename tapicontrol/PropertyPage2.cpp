/*
 * Shows the first selected control's LogFileName in one text box inside a group box and writes
 * edits back to it. SelectionChanged fills the box while m_loading is set, so only the user's
 * typing marks the page changed and emits Changed; ApplyChanges writes the text to the control and
 * clears m_changed.
 */
#include "tapicontrol/PropertyPage2.h"

#include "tapicontrol/Telwick.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

PropertyPage2::PropertyPage2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PropertyPage2"));
    setWindowTitle(QStringLiteral("Einstellungen/Settings"));
    auto* frame = new QGroupBox(QStringLiteral("filename for event logging"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    txtLogFileName = new QLineEdit(frame);
    txtLogFileName->setObjectName(QStringLiteral("txtLogFileName"));
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(txtLogFileName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addStretch();
    connect(txtLogFileName, &QLineEdit::textChanged, this, [this] {
        // setText in SelectionChanged also fires textChanged; without this guard every load would
        // count as an edit and enable Apply.
        if (m_loading)
            return;
        m_changed = true;
        emit Changed();
    });
}

void PropertyPage2::SelectionChanged(const QList<Telwick*>& selected)
{
    m_selected.clear();
    // Held as QPointer, so a control destroyed after selection reads as null and both first()
    // checks skip it.
    for (Telwick* t : selected)
        m_selected.append(t);
    m_loading = true;
    txtLogFileName->setText(!selected.isEmpty() && selected.first() ? selected.first()->LogFileName() : QString());
    m_loading = false;
    m_changed = false;
}

void PropertyPage2::ApplyChanges()
{
    if (!m_selected.isEmpty() && m_selected.first())
        m_selected.first()->setLogFileName(txtLogFileName->text());
    m_changed = false;
}

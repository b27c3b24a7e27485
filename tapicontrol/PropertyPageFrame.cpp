/*
 * Builds the dialog that shows the settings page and the about page as tabs above an OK, Cancel
 * and Apply button box, and ties the settings page's change state to those buttons. Apply starts
 * disabled, each Changed signal enables it, and a click writes the page and disables it again; OK
 * writes only while the page still holds edits that were not applied, then closes.
 */
#include "tapicontrol/PropertyPageFrame.h"

#include "tapicontrol/PropertyPage1.h"
#include "tapicontrol/PropertyPage2.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PropertyPageFrame::PropertyPageFrame(const QList<Telwick*>& selected, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropertyPageFrame"));
    setWindowTitle(QStringLiteral("Telwick"));
    auto* tabs = new QTabWidget(this);
    m_settings = new PropertyPage2(tabs);
    m_about = new PropertyPage1(tabs);
    // Tab captions come from each page's window title, so the settings page must set its title in
    // its constructor before this line.
    tabs->addTab(m_settings, m_settings->windowTitle());
    tabs->addTab(m_about, m_about->windowTitle());
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(m_buttons);

    // The selection is loaded before Changed is connected and before Apply is disabled, so the
    // first fill never leaves Apply enabled.
    m_settings->SelectionChanged(selected);
    applyButton()->setEnabled(false);
    connect(m_settings, &PropertyPage2::Changed, this, [this] { applyButton()->setEnabled(true); });
    connect(applyButton(), &QPushButton::clicked, this, [this] {
        m_settings->ApplyChanges();
        applyButton()->setEnabled(false);
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_settings->changed())
            m_settings->ApplyChanges();
        accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QPushButton* PropertyPageFrame::applyButton() const
{
    return m_buttons->button(QDialogButtonBox::Apply);
}

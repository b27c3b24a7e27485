/*
 * Builds an info page with the version and description labels and clickable maker, web, support
 * and order labels. Each link label carries a LinkClick filter that, on a left-button release,
 * hands its target to the shell through openLink.
 */
#include "tapicontrol/PropertyPage1.h"

#include "calindo_version.h"
#include "common/ShellExecute.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Opens its label's target when the label is clicked.
class LinkClick : public QObject
{
public:
    // Parented to the label, so the filter is deleted with it.
    LinkClick(QLabel* label, QString target) : QObject(label), m_target(std::move(target)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a left-button release opens the target and is consumed; every other event passes
        // through to the label.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The label's top-level window becomes the parent of the shell call.
            PropertyPage1::openLink(m_target, static_cast<QWidget*>(watched)->window());
            return true;
        }
        return false;
    }

private:
    QString m_target;
};

} // namespace

PropertyPage1::PropertyPage1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PropertyPage1"));
    setWindowTitle(QStringLiteral("Info/About"));
    // Version built from the three build macros, e.g. 3, 1 and 4 give "3.1.4".
    lblVersion = new QLabel(
        QStringLiteral("%1.%2.%3").arg(CALINDO_VERSION_MAJOR).arg(CALINDO_VERSION_MINOR).arg(CALINDO_VERSION_PATCH),
        this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* german = new QLabel(
        QStringLiteral("Telwick: TAPI-Steuerelement für Leitungen, Telefone und Agenten, mit Ereignisprotokoll."),
        this);
    german->setObjectName(QStringLiteral("lblDescriptionGerman"));
    german->setWordWrap(true);
    auto* english =
        new QLabel(QStringLiteral("Telwick: TAPI control for lines, phones and agents, with an event log."), this);
    english->setObjectName(QStringLiteral("lblDescriptionEnglish"));
    english->setWordWrap(true);
    // Maker and web labels open the same target.
    lblMaker = link("lblMaker", QStringLiteral("Veloran Software"), kWebAddress);
    lblWeb = link("lblWeb", QStringLiteral("www.veloran.com"), kWebAddress);
    lblWebGerman = link("lblWebGerman", QStringLiteral("www.veloran.com/de"), kGermanWebAddress);
    lblSupport = link("lblSupport", QStringLiteral("support@veloran.com"), kSupportMail);
    lblOrder = link("lblOrder", QStringLiteral("order@veloran.com"), kOrderMail);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Version:"), lblVersion);
    form->addRow(QStringLiteral("Support EMail:"), lblSupport);
    form->addRow(QStringLiteral("Bestell / Order EMail:"), lblOrder);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(german);
    layout->addWidget(english);
    layout->addWidget(lblMaker);
    layout->addWidget(lblWeb);
    layout->addWidget(lblWebGerman);
    layout->addLayout(form);
    layout->addStretch();
}

// Styled as a link with blue text and a pointing cursor; the filter owned by the label does the
// opening.
QLabel* PropertyPage1::link(const char* name, const QString& text, const char* target)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->installEventFilter(new LinkClick(label, QString::fromLatin1(target)));
    return label;
}

void PropertyPage1::openLink(const QString& target, QWidget* parent)
{
    // Uses the "open" verb with a normal window, no parameters and no working directory.
    mShellExecute::OpenDocument(target, mShellExecute::SW_SHOWNORMAL, {}, QString(), QStringLiteral("open"), parent);
}

/*
 * Builds the about box: an icon, a bold enlarged title, a version line, three notice lines and an
 * OK button on a grid, then translates the form and sets its font. The dialog filters events for
 * every notice line, so a mouse release on any of them goes through Label_Click, which opens the
 * home page whatever the index. Releasing F1 opens the help index instead of going to the dialog's
 * own key handling.
 */
#include "monitor/mainform/frmAbout.h"

#include "calindo_version.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/WebLinks.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Calindo"));

    auto* grid = new QGridLayout(this);
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // Falls back to the style's computer icon when the application has no window icon, so the
    // label always gets a pixmap.
    const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : QApplication::windowIcon();
    picIcon->setPixmap(icon.pixmap(32, 32));
    // Spans two rows so the icon stands beside both the title and the version line.
    grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);

    lblTitle = new QLabel(QStringLiteral("Calindo"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    // Scales the inherited size, e.g. 9 points becomes 13.5.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);
    grid->addWidget(lblTitle, 0, 1);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    grid->addWidget(lblVersion, 1, 1);

    const QString texts[] = {
        QStringLiteral("Caller identification for your desktop."),
        QStringLiteral("Copyright Veloran. All rights reserved."),
        weblinks::homePage(),
    };
    auto* notice = new QVBoxLayout;
    // The count must match the texts array; each label's "Index" property is its position in
    // Label.
    for (int i = 0; i < 3; ++i) {
        auto* line = new QLabel(texts[i], this);
        line->setObjectName(QStringLiteral("Label"));
        line->setProperty("Index", i);
        line->setCursor(Qt::PointingHandCursor);
        line->installEventFilter(this);
        Label.push_back(line);
        notice->addWidget(line);
    }
    // The address is a fixed text, never translated.
    Label[2]->setProperty("Tag", QStringLiteral("!"));
    weblinks::showAsLink(Label[2]);
    grid->addLayout(notice, 2, 1);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    grid->addWidget(cmdOK, 3, 1, Qt::AlignRight);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

    // Form_Load
    if (gMainForm)
        gMainForm->links().language->TranslateForm(this);
    basFuncs::SetFormFont(this);
    lblVersion->setText(versionCaption(CALINDO_VERSION_MAJOR, CALINDO_VERSION_MINOR, CALINDO_VERSION_PATCH));
}

QString frmAbout::versionCaption(int major, int minor, int revision)
{
    // For example, 2, 5 and 13 give "Version 2.5.13".
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

void frmAbout::Label_Click(int index)
{
    (void)index;
    // The index is ignored, so a click on any notice line opens the home page.
    mShellExecute::OpenDocument(weblinks::homePage(), 10 /* SW_SHOWDEFAULT */, {}, QString(), QStringLiteral("open"),
                                this);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release on a widget that is not a notice line matches no entry and does nothing here.
        for (size_t i = 0; i < Label.size(); ++i)
            if (watched == Label[i])
                Label_Click(static_cast<int>(i));
    }
    // The event is always passed on, so the filter never swallows it.
    return QDialog::eventFilter(watched, event);
}

void frmAbout::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeats are skipped, so holding F1 down opens the help only once.
    if (event->key() == Qt::Key_F1 && !event->isAutoRepeat()) {
        basCalindo::OpenHelp(QStringLiteral("index"));
        return;
    }
    QDialog::keyReleaseEvent(event);
}

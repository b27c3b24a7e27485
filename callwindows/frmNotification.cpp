#include "callwindows/frmNotification.h"

#include "callwindows/CallWindowsHost.h"
#include "callwindows/ContactPicture.h"
#include "callwindows/PartyPicture.h"
#include "callwindows/PictureLoad.h"
#include "callwindows/modTransparentForm.h"
#include "common/ContactGone.h"
#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/Form_ControlPos.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/WindowFrame.h"
#include "common/WindowHints.h"
#include "common/WindowPlacement.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/paths/Paths.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const QString kPlacementSection = QStringLiteral("Notification");
// The contact manager's program file in the program's folder.
const QString kContactManagerProgram = QStringLiteral("calindo-contactmanager");

constexpr int kOuterWidthTwips = 4650;
constexpr int kOuterHeightTwips = 1770;
constexpr int kCornerGapTwips = 100;
constexpr int kRightLinkGapTwips = 300;
constexpr int kLinkGapTwips = 120;
constexpr int kFadeInDelayMs = 30;
constexpr int kFadeOutDelayMs = 20;
const char* const kFullTextProperty = "calindoFullText";

QString tr_(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

int pxX(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

int pxY(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelY()));
}

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(pxX(left), pxY(top), pxX(width), pxY(height));
}

// The number at the start of a text as the old Val() read it: leading blanks skipped, an optional sign,
// digits with one decimal point and an exponent; anything else ends it. No number gives 0.
double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    QString number;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        number += text.at(i++);
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            number += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i + 1 < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        QString exponent = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            exponent += text.at(j++);
        const qsizetype start = j;
        while (j < text.size() && text.at(j).isDigit() && text.at(j).unicode() < 128)
            exponent += text.at(j++);
        if (j > start)
            number += exponent;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

template <typename Label = QLabel> Label* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Names and numbers come from callers and address books: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setMouseTracking(true);
    return label;
}

QLabel* makePicture(QWidget* parent, const char* name)
{
    QLabel* picture = makeLabel(parent, name);
    picture->setScaledContents(true);
    return picture;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void setUnderline(QLabel* label, bool on)
{
    QFont font = label->font();
    if (font.underline() == on)
        return;
    font.setUnderline(on);
    label->setFont(font);
}

ErrInfo errInfo(const ComError& error)
{
    return ErrInfo{error.description(), int(error.number()), error.source(), 0};
}

QString textProperty(QObject* object, const char* name)
{
    try {
        return latebind::get(object, QString::fromLatin1(name)).toString();
    } catch (const ComError&) {
        return QString();
    }
}

// What opens the very card of the contact, also where another card shares its UID: its key, else its entry id.
QString cardKeyOf(QObject* contact)
{
    const QString key = textProperty(contact, "CardKey");
    return key.isEmpty() ? textProperty(contact, "EntryID") : key;
}

constexpr Qt::WindowFlags kPopupFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

void frmNotification::LearnFrame()
{
    // A stand-in of the popup's kind, never shown: the frame is known by kind.
    QWidget standIn(nullptr, kPopupFlags);
    windowframe::margins(&standIn);
}

frmNotification::frmNotification(CallWindowsHost* host, QWidget* parent)
    : QWidget(parent, kPopupFlags), m_host(host ? host : &callwindows::host()),
      m_runProgram(&mShellExecute::ShellAndContinueWhenEnded),
      m_contactManagerPath(paths::programDir() + QLatin1Char('/') + kContactManagerProgram)
{
    setObjectName(QStringLiteral("frmNotification"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);
    // The popup comes up while its call is on its way: its first placement takes the frame of an earlier popup
    // or none, and is corrected once the window manager has framed it, rather than waiting for an answer.
    windowframe::neverAskWindowManager(this);
    // A tool window of the call, not a task of its own, that can be closed and nothing else.
    windowhints::keepOutOfTaskbar(this);
    windowhints::closeButtonOnly(this);
    buildWindow();
}

frmNotification::~frmNotification() = default;

void frmNotification::buildWindow()
{
    QFont font(basFuncs::kFormFontName);
    font.setPointSizeF(8.25);
    setFont(font);
    setWindowTitle(QStringLiteral("Incoming call for %s"));
    resize(pxX(4440), pxY(1755));

    // Created back to front: later siblings are drawn over earlier ones.
    imgBackground = makePicture(this, "imgBackground");
    placeTwips(imgBackground, 0, 0, 4425, 1275);
    imgBackground->hide();
    Image1 = makePicture(this, "Image1");
    placeTwips(Image1, 90, 75, 915, 1080);
    Image1->setPixmap(callwindows::DefaultCallerFrame());
    // Without a picture of the caller's, the place shows the default one. The place is the frame's whole inside, so
    // that a picture drawn whole in its own proportions is as large as the frame allows.
    imgUser = makeLabel<callwindows::PartyPicture>(this, "imgUser");
    imgUser->setGeometry(callwindows::PictureInsideFrame(Image1->geometry()));

    QFont bold = font;
    bold.setBold(true);
    lblCallerName = makeLabel(this, "lblCallerName");
    placeTwips(lblCallerName, 1080, 135, 2985, 225);
    lblCallerName->setFont(bold);
    lblCallerNumber = makeLabel(this, "lblCallerNumber");
    placeTwips(lblCallerNumber, 1080, 405, 3120, 225);
    lblCallerNumber->setFont(bold);
    lblExtrainfo = makeLabel(this, "lblExtrainfo");
    placeTwips(lblExtrainfo, 1080, 675, 3120, 225);
    lblCountDown = makeLabel(this, "lblCountDown");
    placeTwips(lblCountDown, 4050, 90, 285, 240);
    lblCountDown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblCountDown->setText(QStringLiteral("10"));
    lblCountDown->hide();

    const QColor linkColour = palette().color(QPalette::Highlight);
    for (int i = 0; i < kActionLinks; ++i) {
        QLabel* link = makeLabel(this, "lblAction");
        link->setObjectName(QStringLiteral("lblAction(%1)").arg(i));
        link->setProperty("Index", i);
        placeTwips(link, 0, 990, 0, 195);
        setTextColour(link, linkColour);
        link->setCursor(Qt::PointingHandCursor);
        link->hide();
        lblAction[i] = link;
    }
    for (QLabel* label : {imgBackground, Image1, imgUser, lblCallerName, lblCallerNumber, lblExtrainfo, lblCountDown})
        label->installEventFilter(this);
    for (QLabel* link : lblAction)
        link->installEventFilter(this);

    tmrActionGone = new QTimer(this);
    tmrActionGone->setObjectName(QStringLiteral("tmrActionGone"));
    tmrActionGone->setSingleShot(true);
    tmrActionGone->setInterval(kActionGoneMs);
    connect(tmrActionGone, &QTimer::timeout, this, &frmNotification::ActionGoneOver);

    tmrClose = new QTimer(this);
    tmrClose->setObjectName(QStringLiteral("tmrClose"));
    tmrClose->setInterval(1000);
    connect(tmrClose, &QTimer::timeout, this, &frmNotification::CountDown);

    mnuPop = new QMenu(QStringLiteral("Popup"), this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    mnuRestore = mnuPop->addAction(QStringLiteral("&Restore default size"));
    mnuRestore->setObjectName(QStringLiteral("mnuRestore"));
    mnuPop->setDefaultAction(mnuRestore);
    connect(mnuRestore, &QAction::triggered, this, [this] { RestorePosSize(); });
}

bool frmNotification::hasContact() const
{
    return m_Contact || m_contactFound;
}

void frmNotification::showWithoutActivation()
{
    show();
    raise();
}

void frmNotification::ShowCall(const NotificationCall& call)
{
    // Handlers of this popup (its own unload among them) may run while it fades in.
    QPointer<frmNotification> self(this);

    // 1. Load: translate, default place, common font.
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    RestorePosSize();
    basFuncs::SetFormFont(this);

    // 2. Keep the controls in proportion when the popup is resized.
    m_ControlPos = new Form_ControlPos(this);
    m_ControlPos->Init(this);
    for (QLabel* picture : {Image1, imgBackground, imgUser})
        m_ControlPos->Add(picture, 0, 0, 2, 2, false);
    for (QLabel* label : {lblCallerName, lblCallerNumber, lblExtrainfo, lblCountDown})
        m_ControlPos->Add(label, 2, 2, 2, 2, true);
    for (QLabel* link : lblAction) {
        link->hide();
        link->clear();
        m_ControlPos->Add(link, 0, 2, 0, 2, true);
    }

    // 3. Where the last popup was left.
    basFuncs::RestoreWindowPos(this, kPlacementSection, true);

    // 4. Actions, the last one rightmost. Only nine links exist: further actions are left out.
    if (!call.strActions.isEmpty()) {
        QStringList pieces = call.strActions.split(QLatin1Char('|'));
        if (pieces.size() > kActionLinks)
            pieces = pieces.mid(0, kActionLinks);
        for (int i = 0; i < pieces.size(); ++i)
            lblAction[i]->setText(pieces.at(pieces.size() - 1 - i));
        LayoutActions();
    }

    // 5. Background picture; a missing or broken file leaves it as it was. Pictures are read off the window's
    // thread: the popup comes up meanwhile, and a picture shows once it is read.
    const QString background = basCalindo::GetRegSetting("Options", "NotifyBGImage", QString()).toString();
    callwindows::PictureLoad::of(imgBackground)->read(background, [this](callwindows::PictureShown shown) {
        if (shown == callwindows::PictureShown::Shown)
            imgBackground->show();
    });

    // 6-7. Topmost; with transparency on screen at once, invisible, while it is filled.
    basFuncs::SetTopMost(this, true);
    const int transparency = m_host->transparencyPercent();
    if (transparency > 0) {
        modTransparentForm::SetTransparency(this, 100);
        showWithoutActivation();
    }

    // 8-9. The caller's contact.
    m_sGuid = call.sGuid;
    const int source = m_host->contactSource();
    if (source == 2)
        m_Contact = call.oContact;
    else if (source == 1)
        m_contactFound = GetContactRecord(call.sGuid);

    // 10-11. Title and texts.
    setWindowTitle(call.CalledID.isEmpty() ? tr_(QStringLiteral("Incoming call"))
                                           : tr_(QStringLiteral("Incoming call for %s"), {call.CalledID}));
    showCallerText(lblCallerNumber, call.CallerID.isEmpty() ? tr_(QStringLiteral("(unknown)")) : call.CallerID);
    m_callerNumber = call.CallerID;
    showCallerText(lblCallerName,
                   call.firstName.isEmpty() ? call.lastName : call.firstName + QLatin1Char(' ') + call.lastName);
    m_callerName = call.firstName.isEmpty() || call.lastName.isEmpty()
                       ? call.firstName + call.lastName
                       : call.firstName + QLatin1Char(' ') + call.lastName;
    showCallerText(lblExtrainfo, call.sExtra);

    // 12. Picture: the caller's, else the configured one for unknown callers, else the built-in one (drawn by the
    // picture's place itself, never under a picture).
    const QString unknown = basCalindo::GetRegSetting("Options", "NotifyUnknownImage", QString()).toString();
    callwindows::PictureLoad::of(imgUser)->read(call.pathToPic, [this, unknown](callwindows::PictureShown shown) {
        if (shown == callwindows::PictureShown::NotShown)
            callwindows::PictureLoad::of(imgUser)->read(unknown);
    });

    // 13. The caller labels are links when there is somewhere to open the contact.
    m_bClickable = source == 2 || (source == 1 && leadingNumber(m_host->editContactsTag()) != 1);
    for (QLabel* label : {lblCallerName, lblCallerNumber, lblExtrainfo}) {
        if (m_bClickable)
            label->setCursor(Qt::PointingHandCursor);
        else
            label->unsetCursor();
    }

    // 14. Open the address book contact beside the popup when so configured.
    if (m_Contact && source == 2 &&
        basCalindo::GetRegSetting("Outlook", "OpenContact", QStringLiteral("0")).toString().trimmed() ==
            QLatin1String("1")) {
        const QString name =
            outlook::cardName(textProperty(m_Contact, "FullName"), textProperty(m_Contact, "firstName"),
                              textProperty(m_Contact, "lastName"));
        m_host->LogStr(QStringLiteral("Opening address book contact: id: ") + textProperty(m_Contact, "EntryID") +
                       QStringLiteral(" name: ") + name);
        DisplayOutlookItem(cardKeyOf(m_Contact));
        if (!self)
            return;
    }

    // 15. Show: faded in, or at once. The fade goes on from timers; the countdown starts once it is done
    // (never when the popup was closed meanwhile: its fade-out takes the fade-in's place).
    if (transparency > 0) {
        modTransparentForm::FadeIn(this, static_cast<qint16>(std::min(transparency, 100)), kFadeInDelayMs,
                                   [this] { StartCountDown(); });
    } else {
        showWithoutActivation();
        StartCountDown();
    }
}

void frmNotification::StartCountDown()
{
    if (m_unloaded)
        return;
    // 16. The countdown. A lifetime of 0 or less would never reach 0, so it starts no countdown.
    if (m_host->autoHideValue() == 1) {
        const double seconds = std::nearbyint(leadingNumber(m_host->autoHideSecondsText()));
        if (seconds >= 1) {
            m_iCountDown = static_cast<qint16>(std::min<double>(seconds, std::numeric_limits<qint16>::max()));
            lblCountDown->setText(QString::number(m_iCountDown));
            lblCountDown->show();
            tmrClose->start();
        }
    }

    // With CALINDO_POPUP_TRACE set, a shown popup says so with the texts it shows, so a benchmark
    // driving the program from outside can see when and with what it appeared.
    if (!qEnvironmentVariableIsSet("CALINDO_POPUP_TRACE"))
        return;
    std::fprintf(stderr, "calindo: popup shown\t%s\t%s\n", qUtf8Printable(callerText(lblCallerNumber)),
                 qUtf8Printable(callerText(lblCallerName)));
    // Under a window manager the popup is placed again once its frame is known; it says so once that is done,
    // so that a test on a real display reads the place and size it keeps.
    auto* look = new QTimer(this);
    look->setInterval(20);
    connect(look, &QTimer::timeout, this, [this, look] {
        if (windowframe::placementPending(this))
            return;
        look->stop();
        look->deleteLater();
        std::fprintf(stderr, "calindo: popup placed\t%s\n", qUtf8Printable(callerText(lblCallerNumber)));
    });
    look->start();
}

void frmNotification::RestorePosSize()
{
    // The default size is the outer one: the frame the window manager draws comes out of it, never on top.
    const double tppX = basFuncs::TwipsPerPixelX();
    const double tppY = basFuncs::TwipsPerPixelY();
    const basFuncs::WorkArea area = basFuncs::GetWorkArea(true);
    const double top = area.bottom * tppY - kOuterHeightTwips - kCornerGapTwips;
    const double left = area.right * tppX - kOuterWidthTwips - kCornerGapTwips;
    windowframe::setOuterGeometry(this, QRect(static_cast<int>(std::lround(left / tppX)),
                                              static_cast<int>(std::lround(top / tppY)), pxX(kOuterWidthTwips),
                                              pxY(kOuterHeightTwips)));
}

void frmNotification::LayoutActions()
{
    const int outerWidth = windowframe::outerGeometry(this).width();
    int left = 0;
    for (int i = 0; i < kActionLinks; ++i) {
        QLabel* link = lblAction[i];
        // Each link is as wide as its text; an empty one is narrow but keeps its place in the chain. A link taken
        // away covers at least the place it had.
        const int width = isGone(link) ? std::max(link->sizeHint().width(), link->property("GoneWidth").toInt())
                                       : link->sizeHint().width();
        link->resize(width, link->height());
        link->setVisible(!link->text().isEmpty());
        if (i == 0)
            left = outerWidth - link->width() - pxX(kRightLinkGapTwips);
        else
            left = left - link->width() - pxX(kLinkGapTwips);
        link->move(left, link->y());
    }
}

bool frmNotification::GetContactRecord(const QString& sGuid)
{
    return contactRecord(sGuid) == callwindows::ContactRow::Found;
}

callwindows::ContactRow frmNotification::contactRecord(const QString& sGuid)
{
    // A call without a key names no contact: the lookup found none, and has said why where it knew.
    if (m_host->contactSource() != 1 || sGuid.isEmpty())
        return callwindows::ContactRow::NotAsked;
    const std::shared_ptr<db::Connection> conn = m_host->contactConnection();
    if (!conn)
        return callwindows::ContactRow::NotAsked;
    try {
        if (conn->isOpen())
            conn->close();
        conn->open(basCalindo::GetRegSetting("Data", "ConnectString", QString()).toString());
    } catch (const db::DbError&) {
    }
    if (!conn->isOpen())
        return callwindows::ContactRow::NotAsked;

    const callwindows::ContactRow row = callwindows::AskContactRow(*m_host, *conn, sGuid);
    try {
        conn->close();
    } catch (const db::DbError&) {
    }
    return row;
}

void frmNotification::DisplayOutlookItem(const QString& entryId)
{
    try {
        m_host->DisplayOutlookItem(entryId);
    } catch (const ComError& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

void frmNotification::ResetHover()
{
    for (QLabel* label : {lblCallerName, lblCallerNumber, lblExtrainfo}) {
        setTextColour(label, Qt::black);
        setUnderline(label, false);
    }
    for (QLabel* link : lblAction)
        setUnderline(link, false);
}

void frmNotification::HighlightCaller()
{
    if (!m_bClickable)
        return;
    for (QLabel* label : {lblCallerName, lblCallerNumber, lblExtrainfo}) {
        setTextColour(label, QColor(0, 0, 0xff));
        setUnderline(label, true);
    }
}

void frmNotification::CheckPopupMenu(Qt::MouseButton Button)
{
    if (Button != Qt::RightButton)
        return;
    const QPoint cursor = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = this->screen();
    mnuPop->popup(menuPlace(cursor, mnuPop->sizeHint(), screen->availableGeometry()));
}

QPoint frmNotification::menuPlace(const QPoint& cursor, const QSize& menu, const QRect& workArea)
{
    QPoint place = cursor;
    if (cursor.x() + menu.width() > workArea.right() && cursor.x() - menu.width() >= workArea.left())
        place.setX(cursor.x() - menu.width());
    if (cursor.y() + menu.height() > workArea.bottom() && cursor.y() - menu.height() >= workArea.top())
        place.setY(cursor.y() - menu.height());
    return place;
}

void frmNotification::OpenCallerContact()
{
    ResetHover();
    if (!m_bClickable)
        return;
    const int source = m_host->contactSource();
    if (source == 2) {
        if (!m_Contact) {
            try {
                QObject* item = m_host->NewOutlookContact();
                if (!item)
                    return;
                m_Contact = item;
                latebind::set(item, QStringLiteral("lastName"), m_callerName);
                latebind::set(item, QStringLiteral("HomeTelephoneNumber"), m_callerNumber);
            } catch (const ComError& error) {
                basFuncs::RaiseError(QString(), errInfo(error), true);
                return;
            }
        }
        DisplayOutlookItem(cardKeyOf(m_Contact));
        return;
    }
    if (source != 1)
        return;

    const QString program = m_contactManagerPath;
    if (!QFileInfo(program).isFile()) {
        basFuncs::RaiseError(tr_(QStringLiteral("Unable to find \"CalindoContactManager.exe\" in \"%s\""),
                                 {QFileInfo(program).absolutePath()}),
                             std::nullopt, true);
        return;
    }
    // The caller's contact may have been deleted since the call came: the editor would open empty on a key without a
    // row, so the click says that it is gone, as the address book's card that is gone does. One keyed lookup.
    bool found = m_contactFound;
    if (found) {
        const callwindows::ContactRow row = contactRecord(m_sGuid);
        if (row == callwindows::ContactRow::NotThere) {
            basFuncs::ReportContactGone(basFuncs::ContactStore::Database);
            return;
        }
        // Said in a box: the contact manager would meet the same table.
        if (row == callwindows::ContactRow::Unanswered)
            return;
        // A table without its key column names no contact by its key: the caller is as one not found.
        found = row != callwindows::ContactRow::NoKeyColumn;
    }
    // One argument per switch: a caller's name or number can never become a switch of its own.
    QStringList arguments;
    if (!found) {
        arguments << QStringLiteral("/command=new") << QStringLiteral("/number=\"") + m_callerNumber + QLatin1Char('"')
                  << QStringLiteral("/name=\"") + m_callerName + QLatin1Char('"');
    } else {
        arguments << QStringLiteral("/command=open") << QStringLiteral("/guid=") + m_sGuid;
    }
    // Nothing waits for the contact manager, and nothing follows its end: the popup keeps its contact as it was,
    // and the countdown may close it while the contact manager is open.
    if (!m_runProgram || !m_runProgram(program, arguments, this, {})) {
        basFuncs::RaiseError(
            QString(),
            ErrInfo{QStringLiteral("The program could not be started: ") + program, 5, QStringLiteral("Calindo"), 0},
            true);
    }
}

void frmNotification::RunAction(int index)
{
    QPointer<frmNotification> self(this);
    QString action = lblAction[index]->text();
    m_host->RaiseNotificationAction(action, this);
    // The action may have waited with other handlers running, and the popup may be gone.
    if (!self)
        return;
    ResetHover();
    // A link the action took away says so itself for its moment.
    if (!isGone(lblAction[index]) && lblAction[index]->text() != action) {
        lblAction[index]->setText(action);
        LayoutActions();
    }
}

void frmNotification::RemoveAction(const QString& caption, const QString& shownInstead)
{
    bool removed = false;
    for (QLabel* link : lblAction) {
        if (caption.isEmpty() || link->text() != caption || isGone(link))
            continue;
        // A link under the mouse when it goes keeps no underline for a text it gets later.
        setUnderline(link, false);
        removed = true;
        if (shownInstead.isEmpty() || !link->isVisible()) {
            link->clear();
            continue;
        }
        // It keeps its place a moment, saying what became of it: a click aimed at the action does nothing.
        link->setProperty("GoneWidth", link->width());
        link->setProperty("Gone", true);
        link->setText(shownInstead);
        setTextColour(link, palette().color(QPalette::Disabled, QPalette::WindowText));
        link->setCursor(Qt::ArrowCursor);
        tmrActionGone->start();
    }
    if (removed)
        LayoutActions();
}

void frmNotification::ActionGoneOver()
{
    tmrActionGone->stop();
    bool removed = false;
    for (QLabel* link : lblAction) {
        if (!isGone(link))
            continue;
        link->setProperty("Gone", QVariant());
        link->setProperty("GoneWidth", QVariant());
        link->clear();
        setTextColour(link, palette().color(QPalette::Highlight));
        link->setCursor(Qt::PointingHandCursor);
        removed = true;
    }
    if (removed)
        LayoutActions();
}

bool frmNotification::isGone(const QLabel* link)
{
    return link->property("Gone").toBool();
}

void frmNotification::stopCountDown()
{
    tmrClose->stop();
    lblCountDown->hide();
}

void frmNotification::CountDown()
{
    --m_iCountDown;
    lblCountDown->setText(QString::number(m_iCountDown));
    if (m_iCountDown == 0) {
        tmrClose->stop();
        close();
    }
}

bool frmNotification::UnloadPopup()
{
    tmrClose->stop();
    if (!isVisible())
        return true;
    try {
        basFuncs::SaveWindowPos(this, kPlacementSection);
        if (m_host->transparencyPercent() > 0) {
            // The popup stays on screen while it fades out; the timer fade ends by hiding and deleting it.
            modTransparentForm::FadeOut(this, 100, kFadeOutDelayMs, [this] { FinishUnload(); });
            return !isVisible();
        }
        hide();
    } catch (...) {
        // The popup goes regardless.
        hide();
    }
    return true;
}

void frmNotification::FinishUnload()
{
    hide();
    basFuncs::SetTopMost(this, false);
    modTransparentForm::SetTransparency(this, 0);
    deleteLater();
}

void frmNotification::closeEvent(QCloseEvent* event)
{
    if (m_unloaded) {
        // A second close (the program ending, say) while the popup fades out takes it away at once.
        modTransparentForm::StopFade(this);
        event->accept();
        return;
    }
    m_unloaded = true;
    if (UnloadPopup())
        event->accept();
    else
        event->ignore();
}

void frmNotification::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutActions();
    // The labels have their new widths and fonts by now; what fits them changes with those.
    for (QLabel* label : {lblCallerName, lblCallerNumber, lblExtrainfo})
        showCallerText(label, callerText(label));
}

QString frmNotification::callerText(const QLabel* label)
{
    const QVariant full = label->property(kFullTextProperty);
    return full.isValid() ? full.toString() : label->text();
}

void frmNotification::showCallerText(QLabel* label, const QString& text)
{
    // A text too long for its label ends in "…" within the label, never cut inside a letter or drawn
    // under the countdown; the whole text stays the label's, for its tip, its copy and its contact.
    label->setProperty(kFullTextProperty, text);
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

void frmNotification::mouseMoveEvent(QMouseEvent* event)
{
    ResetHover();
    QWidget::mouseMoveEvent(event);
}

void frmNotification::mouseReleaseEvent(QMouseEvent* event)
{
    CheckPopupMenu(event->button());
    QWidget::mouseReleaseEvent(event);
}

bool frmNotification::isCallerLabel(const QObject* o) const
{
    return o == lblCallerName || o == lblCallerNumber || o == lblExtrainfo;
}

int frmNotification::actionIndex(const QObject* o) const
{
    for (int i = 0; i < kActionLinks; ++i) {
        if (lblAction[i] == o)
            return i;
    }
    return -1;
}

bool frmNotification::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || label->parent() != this)
        return QWidget::eventFilter(watched, event);
    const int action = actionIndex(watched);
    const bool picture = watched == Image1 || watched == imgUser;
    // A link taken away that still keeps its place takes the mouse and does nothing with it.
    if (action >= 0 && isGone(label)) {
        switch (event->type()) {
        case QEvent::MouseMove:
            ResetHover();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            m_swallowRelease = false;
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }

    switch (event->type()) {
    case QEvent::MouseMove:
        if (isCallerLabel(watched))
            HighlightCaller();
        else if (picture)
            ResetHover();
        else if (action >= 0)
            setUnderline(lblAction[action], true);
        return true;
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::MouseButtonDblClick: {
        m_swallowRelease = true;
        if (isCallerLabel(watched)) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(callerText(label));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = mouse->button();
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        const bool inside = label->rect().contains(mouse->position().toPoint());
        const bool click = button == Qt::LeftButton && inside;
        if (isCallerLabel(watched)) {
            CheckPopupMenu(button);
            if (click)
                OpenCallerContact();
        } else if (watched == imgBackground) {
            CheckPopupMenu(button);
        } else if (picture) {
            if (click)
                OpenCallerContact();
        } else if (action >= 0) {
            if (click)
                RunAction(action);
        } else if (watched == lblCountDown) {
            if (click)
                stopCountDown();
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

#include "common/WindowPlacement.h"

#include "common/Settings.h"
#include "common/WindowFrame.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace basFuncs {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

double twipsPerPixel(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = kFallbackDpi;
    if (screen)
        dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    if (!(dpi > 0))
        dpi = kFallbackDpi;
    return kTwipsPerInch / dpi;
}

// A stored number as a 32-bit integer, rounded halves to even as the settings were always read; a
// value that is no number (or out of range) is no value, so the caller keeps what the window has.
std::optional<std::int32_t> toLong(const QVariant& value)
{
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

std::int32_t readLong(const QString& section, const QString& name, std::int32_t current)
{
    return toLong(basCalindo::GetRegSetting(section, name, QString::number(current))).value_or(current);
}

std::int32_t toTwips(int pixels, double tpp)
{
    return static_cast<std::int32_t>(std::lround(pixels * tpp));
}

int toPixels(std::int32_t twips, double tpp)
{
    return static_cast<int>(std::lround(twips / tpp));
}

// 0 normal, 1 minimised, 2 maximised, as the stored WindowState numbers them.
int windowStateNumber(const QWidget* window)
{
    const Qt::WindowStates st = window->windowState();
    if (st & Qt::WindowMinimized)
        return 1;
    if (st & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

Qt::WindowStates windowStateFromNumber(int n, Qt::WindowStates current)
{
    current &= ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (n == 1)
        return current | Qt::WindowMinimized;
    if (n == 2)
        return current | Qt::WindowMaximized;
    return current;
}

QString sectionFor(const QWidget* window, const QString& section)
{
    return section.isEmpty() ? window->objectName() : section;
}

WorkArea fromRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Whether a window was shown since its place was put back: one never shown sits where nothing placed it (the corner,
// at its designed size), which is no place of the user's.
const char* const kShownProperty = "calindoShownSincePlaced";
const char* const kWatchedProperty = "calindoShowingWatched";

class ShowingWatch : public QObject
{
public:
    explicit ShowingWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            watched->setProperty(kShownProperty, true);
        return false;
    }
};

void watchShowing(QWidget* window)
{
    if (!window->property(kWatchedProperty).toBool()) {
        window->setProperty(kWatchedProperty, true);
        new ShowingWatch(window);
    }
    window->setProperty(kShownProperty, window->isVisible());
}

bool shownSincePlaced(const QWidget* window)
{
    return window->isVisible() || window->property(kShownProperty).toBool();
}

} // namespace

double TwipsPerPixelX()
{
    return twipsPerPixel(true);
}

double TwipsPerPixelY()
{
    return twipsPerPixel(false);
}

std::int32_t MaxLong(std::int32_t a, std::int32_t b)
{
    return a > b ? a : b;
}

TwipsRect KeepOnWorkArea(TwipsRect rect, const WorkArea& area, double twipsPerPixelX, double twipsPerPixelY)
{
    // One axis: a window larger than the area gets the area's size, then its far edge is pulled in and its near
    // edge kept on the area, so that the whole window, with its title bar and buttons, stays reachable. An area
    // whose far edge is below 1 is of unknown size: only the near edge is kept then.
    const auto keep = [](std::int32_t& start, std::int32_t& length, int nearPixels, int farPixels, double tpp) {
        const auto nearEdge = static_cast<std::int32_t>(std::lround(nearPixels * tpp));
        if (farPixels >= 1) {
            const auto farEdge = static_cast<std::int32_t>(std::lround(farPixels * tpp));
            if (length > farEdge - nearEdge)
                length = std::max<std::int32_t>(farEdge - nearEdge, 0);
            if (std::int64_t(start) + length > farEdge)
                start = farEdge - length;
        }
        if (start < nearEdge)
            start = nearEdge;
    };
    keep(rect.left, rect.width, area.left, area.right, twipsPerPixelX);
    keep(rect.top, rect.height, area.top, area.bottom, twipsPerPixelY);
    return rect;
}

void RestoreWindowPos(QWidget* window, const QString& section, bool sizeToo)
{
    if (!window)
        return;
    watchShowing(window);
    const QString key = sectionFor(window, section);
    const double tppX = TwipsPerPixelX();
    const double tppY = TwipsPerPixelY();
    if (!HasSavedPlace(key)) {
        // Never placed: nothing moves the window, so the desktop puts it where it puts new windows (a window the
        // program moves is left there: every window would open on the screen's corner, one on the other). Only the
        // state applies, and the window's own size, kept within the screen's work area.
        const int state = readLong(key, "WindowState", windowStateNumber(window));
        const QRect area =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
        if (windowStateNumber(window) == 0 && area.isValid()) {
            // Sized even when it fits, so that its showing keeps this size rather than its smallest one.
            const QSize outer = window->size().grownBy(windowframe::margins(window));
            window->resize(outer.boundedTo(area.size()).shrunkBy(windowframe::margins(window)));
        }
        if (state >= 0 && state <= 2) {
            // As below: a window not shown yet leaves the minimised state without being mapped.
            if (state == 0 && windowStateNumber(window) != 0 && !window->isVisible() && window->windowHandle())
                window->windowHandle()->destroy();
            window->setWindowState(windowStateFromNumber(state, window->windowState()));
        }
        return;
    }
    // The window's own values are the defaults, so a window never saved stays where its design put it.
    const QRect outer = windowframe::outerGeometry(window);
    TwipsRect rect{toTwips(outer.x(), tppX), toTwips(outer.y(), tppY), toTwips(outer.width(), tppX),
                   toTwips(outer.height(), tppY)};
    rect.left = readLong(key, "Left", rect.left);
    rect.top = readLong(key, "Top", rect.top);
    const int state = readLong(key, "WindowState", windowStateNumber(window));
    if (sizeToo) {
        rect.width = MaxLong(readLong(key, "Width", rect.width), kMinRestoredWidth);
        rect.height = MaxLong(readLong(key, "Height", rect.height), kMinRestoredHeight);
    }
    const TwipsRect wanted = rect;
    // The screen the window's centre is on keeps it: another screen's edges say nothing about this one.
    const QPoint centre(toPixels(rect.left + rect.width / 2, tppX), toPixels(rect.top + rect.height / 2, tppY));
    rect = KeepOnWorkArea(rect, WorkAreaAround(centre), tppX, tppY);
    // A window larger than the screen's work area is shrunk to it, whether or not its size was stored.
    const bool shrunk = rect.width != wanted.width || rect.height != wanted.height;

    const bool knownState = state >= 0 && state <= 2;
    if (knownState && state == 0 && windowStateNumber(window) != 0) {
        // Under X, leaving the minimised state maps a window at once, shown or not, where the window manager
        // likes; a window not shown yet gives up its native window first and gets a fresh one when shown.
        if (!window->isVisible() && window->windowHandle())
            window->windowHandle()->destroy();
        window->setWindowState(windowStateFromNumber(0, window->windowState()));
    }
    // The normal placement first, so that a window restored maximised or minimised comes back to it;
    // a window still maximised or minimised cannot be moved and keeps its place.
    // Stored values are the outer placement: the frame is taken off the size and added to the place, so
    // that saving and restoring round-trip whatever frame the window manager draws.
    if (windowStateNumber(window) == 0) {
        const QPoint place(toPixels(rect.left, tppX), toPixels(rect.top, tppY));
        // With the place alone the window keeps its own size, even when its frame only becomes known once it
        // shows; a placement of its outer size that still waits for the frame keeps that size.
        if (sizeToo || shrunk || windowframe::placementPending(window)) {
            const QSize size =
                sizeToo || shrunk ? QSize(toPixels(rect.width, tppX), toPixels(rect.height, tppY)) : outer.size();
            windowframe::setOuterGeometry(window, QRect(place, size));
        } else {
            windowframe::setOuterPosition(window, place);
        }
    }
    if (knownState)
        window->setWindowState(windowStateFromNumber(state, window->windowState()));
}

namespace {

// Widens its window once, as the window first shows: only then have its layouts and its resizer given the list its
// width (the show comes before the window is mapped, so the window manager places it at its new size).
class ColumnsWidener : public QObject
{
public:
    ColumnsWidener(QWidget* window, QTreeView* list) : QObject(window), m_window(window), m_list(list)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            if (m_list)
                widen();
            deleteLater();
        }
        return false;
    }

private:
    void widen()
    {
        const QHeaderView* header = m_list->header();
        int columns = 0;
        int last = -1;
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i)) {
                columns += header->sectionSize(i);
                last = i;
            }
        }
        // A last column stretched over the room left needs no more than a column's usual width.
        if (last >= 0 && header->stretchLastSection())
            columns += std::min(header->defaultSectionSize(), header->sectionSize(last)) - header->sectionSize(last);
        // Beside the columns: the list's edges, a vertical scroll bar and the room of group rows' markers.
        const int beside = 2 * m_list->frameWidth() +
                           m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) +
                           (m_list->rootIsDecorated() ? m_list->indentation() : 0);
        const int missing = columns + beside - m_list->width();
        if (missing <= 0)
            return;
        const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        int widest = m_window->width() + missing;
        if (screen) {
            const QMargins frame = windowframe::margins(m_window);
            widest = std::min(widest, screen->availableGeometry().width() - frame.left() - frame.right());
        }
        if (widest > m_window->width())
            m_window->resize(widest, m_window->height());
    }

    QWidget* m_window;
    QPointer<QTreeView> m_list;
};

} // namespace

void WidenToShowColumns(QWidget* window, QTreeView* list)
{
    if (window && list && !window->isVisible())
        new ColumnsWidener(window, list);
}

bool HasSavedPlace(const QString& section)
{
    return !basCalindo::GetRegSetting(section, "Left", QVariant()).isNull() ||
           !basCalindo::GetRegSetting(section, "Top", QVariant()).isNull();
}

void SaveWindowPos(QWidget* window, const QString& section)
{
    // A window the user never saw (an unattended run's, one that failed before it showed, one kept hidden in the
    // tray) leaves the place the user gave it last time, and whether it shows at the next start.
    if (!window || !shownSincePlaced(window))
        return;
    const QString key = sectionFor(window, section);
    const int state = windowStateNumber(window);
    if (state == 0) {
        const double tppX = TwipsPerPixelX();
        const double tppY = TwipsPerPixelY();
        const QRect outer = windowframe::outerGeometry(window);
        basCalindo::SaveRegSetting(key, "Left", QString::number(toTwips(outer.x(), tppX)));
        basCalindo::SaveRegSetting(key, "Top", QString::number(toTwips(outer.y(), tppY)));
        basCalindo::SaveRegSetting(key, "Width", QString::number(toTwips(outer.width(), tppX)));
        basCalindo::SaveRegSetting(key, "Height", QString::number(toTwips(outer.height(), tppY)));
    }
    basCalindo::SaveRegSetting(key, "WindowState", QString::number(state));
    basCalindo::SaveRegSetting(key, "Visible", window->isVisible() ? "1" : "0");
}

WorkArea GetWorkArea(bool primaryOnly)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!primary)
        return {};
    if (primaryOnly || screens.size() < 2)
        return fromRect(primary->availableGeometry());
    QRect all;
    for (const QScreen* screen : screens)
        all = all.united(screen->availableGeometry());
    return fromRect(all);
}

WorkArea WorkAreaAround(const QPoint& point, const QList<ScreenArea>& screens)
{
    const ScreenArea* nearest = nullptr;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(point))
            return fromRect(screen.available);
        // Squared distance from the point to the screen's nearest pixel.
        const qint64 dx = std::max(
            {qint64(screen.geometry.left()) - point.x(), qint64(0), qint64(point.x()) - screen.geometry.right()});
        const qint64 dy = std::max(
            {qint64(screen.geometry.top()) - point.y(), qint64(0), qint64(point.y()) - screen.geometry.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    return nearest ? fromRect(nearest->available) : WorkArea{};
}

WorkArea WorkAreaAround(const QPoint& point)
{
    QList<ScreenArea> screens;
    // The primary screen first: it wins where two screens are equally near.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.append({primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append({screen->geometry(), screen->availableGeometry()});
    return WorkAreaAround(point, screens);
}

void SetTopMost(QWidget* window, bool onTop)
{
    if (!window)
        return;
    if (bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a window flag hides a shown window; show it again where it was, without activating it
    // when it was shown that way.
    const bool wasVisible = window->isVisible();
    const bool placed = window->testAttribute(Qt::WA_Moved);
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // The flag change moves the window back to where it was as if by its frame's corner, which would
    // shift a window placed by its inner area by the frame: it is placed again exactly as it was.
    if (wasVisible || placed)
        window->setGeometry(geometry);
    if (wasVisible)
        window->show();
}

bool SetNumericStyle(QLineEdit* textBox)
{
    if (textBox) {
        static const QRegularExpression digits(QStringLiteral("[0-9]*"));
        textBox->setValidator(new QRegularExpressionValidator(digits, textBox));
    }
    return true;
}

void SetFormFont(QWidget* window)
{
    if (!window)
        return;
    const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    auto apply = [&](QWidget* w) {
        QFont font = w->font();
        QStringList families{kFormFontName};
        if (!fallback.isEmpty() && fallback.compare(kFormFontName, Qt::CaseInsensitive) != 0)
            families << fallback;
        font.setFamilies(families);
        font.setStyleHint(QFont::SansSerif);
        w->setFont(font);
    };
    apply(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        apply(child);
}

} // namespace basFuncs

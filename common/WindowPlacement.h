#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class QLineEdit;
class QTreeView;
class QWidget;

// Window placement and screen routines that every window uses: its placement kept in the settings
// store (in twips, so that it survives a change of screen resolution the way the stored values always
// have), the work area, the topmost layer, digits-only text boxes and the common font.
namespace basFuncs {

// A screen rectangle in pixels, edges as the system reports a work area: right and bottom lie just
// past the last pixel (left + width, top + height).
struct WorkArea
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A window's outer placement in twips.
struct TwipsRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Twips per pixel from the primary screen's logical DPI (1440 twips per inch).
double TwipsPerPixelX();
double TwipsPerPixelY();

// The smallest size a restored window gets, in twips.
inline constexpr std::int32_t kMinRestoredWidth = 1500;
inline constexpr std::int32_t kMinRestoredHeight = 1000;

// Puts the window back where SaveWindowPos left it, kept on the screen. An empty section is the
// window's objectName. With sizeToo the stored size is applied as well (never below the minimum).
// A window whose place was never saved is not moved: the desktop places it as it places new windows.
// From here on the window's showing is watched, for SaveWindowPos.
void RestoreWindowPos(QWidget* window, const QString& section = QString(), bool sizeToo = false);
// A place (Left or Top) is stored under the section.
bool HasSavedPlace(const QString& section);
// For a window not shown yet: as it first shows, the window is widened so that every column of the list shows
// whole (its resizer or layout widens the list with it), no wider than the work area of its screen.
void WidenToShowColumns(QWidget* window, QTreeView* list);
// Stores Left, Top, Width, Height (only while the window is in its normal state), WindowState and
// Visible under the section (empty: the window's objectName). Only a window that is shown, or was shown since
// RestoreWindowPos put it back, stores anything: a window never shown has no place to keep.
void SaveWindowPos(QWidget* window, const QString& section = QString());

// Keeps the whole window on the work area: moved in where it reaches past an edge, and shrunk to the
// area only where it is larger. The work area is in pixels and the rectangle in twips; a right or
// bottom edge below 1 leaves that direction's far edge and size unchecked.
TwipsRect KeepOnWorkArea(TwipsRect rect, const WorkArea& area, double twipsPerPixelX, double twipsPerPixelY);

// The primary screen's work area; without primaryOnly and with several screens, the rectangle that
// spans all their work areas.
WorkArea GetWorkArea(bool primaryOnly);

// One screen in pixels: all of it, and its work area.
struct ScreenArea
{
    QRect geometry;
    QRect available;
};

// The work area of the screen that holds the point, else of the screen nearest to it, so that a window
// kept on it never lands where no screen is (screens of different sizes leave such gaps in the rectangle
// around them all). No screens: an area of unknown size at the origin.
WorkArea WorkAreaAround(const QPoint& point, const QList<ScreenArea>& screens);
// The same among the system's screens.
WorkArea WorkAreaAround(const QPoint& point);

// Moves the window into or out of the topmost layer without moving or resizing it.
void SetTopMost(QWidget* window, bool onTop);

// Lets the text box accept the digits 0-9 only; returns true.
bool SetNumericStyle(QLineEdit* textBox);

// The family every window asks for; the platform's sans-serif stands in where it is not installed.
inline const QString kFormFontName = QStringLiteral("Tahoma");
// Sets the font name on the window and every control in it, keeping their sizes and styles.
void SetFormFont(QWidget* window);

std::int32_t MaxLong(std::int32_t a, std::int32_t b);

} // namespace basFuncs

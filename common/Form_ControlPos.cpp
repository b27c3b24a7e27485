/*
 * Records each registered control's position, size and font size in twips when it is added, and
 * rewrites them from those records each time the bound window is resized or changes state.
 * readValue and writeValue first use a Qt property of the same name when the object declares one.
 * Otherwise they fall back to widget geometry and font, converting between pixels and twips at the
 * widget's logical DPI. Init clears the list, so controls must be added after it. Init also takes
 * the initial inner size from which every change and ratio is measured.
 */
#include "common/Form_ControlPos.h"

#include <QEvent>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

constexpr double TwipsPerInch = 1440.0;

const char* const EdgeKeys[] = {"Left", "Top", "Width", "Height"};
const char* const ModeKeys[] = {"MoveLeft", "MoveTop", "MoveWidth", "MoveHeight"};

// For example, 96 pixels at 96 DPI gives 1440 twips, one inch.
double toTwips(int pixels, int dpi)
{
    return pixels * TwipsPerInch / dpi;
}

int toPixels(double twips, int dpi)
{
    // Rounds to the nearest pixel, with halves away from zero: 1000 twips at 96 DPI is 66.67,
    // which gives 67 pixels.
    return static_cast<int>(std::lround(twips * dpi / TwipsPerInch));
}

bool hasOwnProperty(const QObject* object, const char* name)
{
    // Only properties declared in the meta-object, including those of base classes, count; names
    // are case-sensitive, so QWidget's own "width" or "x" never match "Width" or "Left".
    return object->metaObject()->indexOfProperty(name) >= 0;
}

// Minimised wins when several flags are set, and full screen counts as maximised.
int windowStateNumber(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

std::optional<double> readValue(QObject* object, const char* name)
{
    if (!object)
        return std::nullopt;
    // A declared property takes precedence over the widget fallback; if its value does not convert
    // to a number, the result is empty rather than the widget's geometry.
    if (hasOwnProperty(object, name)) {
        bool ok = false;
        const double value = object->property(name).toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return std::nullopt;
    const QByteArrayView key(name);
    if (key == "Left")
        return toTwips(widget->x(), widget->logicalDpiX());
    if (key == "Top")
        return toTwips(widget->y(), widget->logicalDpiY());
    // The scale sizes are the widget's whole width and height, the same values as Width and
    // Height.
    if (key == "Width" || key == "ScaleWidth")
        return toTwips(widget->width(), widget->logicalDpiX());
    if (key == "Height" || key == "ScaleHeight")
        return toTwips(widget->height(), widget->logicalDpiY());
    if (key == "FontSize") {
        // pointSizeF gives -1 for a font sized in pixels: then no FontSize is recorded, and that
        // control's font is never scaled.
        const double points = widget->font().pointSizeF();
        return points > 0 ? std::optional<double>(points) : std::nullopt;
    }
    if (key == "WindowState")
        return windowStateNumber(widget->windowState());
    return std::nullopt;
}

void writeValue(QObject* object, const char* name, double value)
{
    if (!object)
        return;
    // A declared property receives the value unchecked; the finiteness and sign checks below apply
    // only to the widget path.
    if (hasOwnProperty(object, name)) {
        object->setProperty(name, value);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !std::isfinite(value))
        return;
    // Names without a branch here, such as ScaleWidth or WindowState, write nothing to a widget.
    const QByteArrayView key(name);
    if (key == "Left") {
        widget->move(toPixels(value, widget->logicalDpiX()), widget->y());
    } else if (key == "Top") {
        widget->move(widget->x(), toPixels(value, widget->logicalDpiY()));
    } else if (key == "Width") {
        // A negative size is refused, as a control refuses an invalid value.
        if (value >= 0)
            widget->resize(toPixels(value, widget->logicalDpiX()), widget->height());
    } else if (key == "Height") {
        if (value >= 0)
            widget->resize(widget->width(), toPixels(value, widget->logicalDpiY()));
    } else if (key == "FontSize") {
        if (value > 0) {
            QFont font = widget->font();
            font.setPointSizeF(value);
            widget->setFont(font);
        }
    }
}

qint32 modeOf(const Form_Control& entry, const char* key)
{
    // A missing key yields an invalid QVariant, which converts to 0, the mode that leaves the edge
    // alone.
    return entry.Properties.value(QString::fromLatin1(key)).toInt();
}

} // namespace

Form_ControlPos::Form_ControlPos(QObject* parent) : QObject(parent) {}

Form_ControlPos::~Form_ControlPos()
{
    if (m_frm)
        m_frm->removeEventFilter(this);
}

// Examples: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3, fraction 0.5, odd, so one up).
double Form_ControlPos::roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return lower + 1;
    if (fraction < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

void Form_ControlPos::Init(QWidget* frm)
{
    // Rebinding detaches the filter from the previous window so that its events no longer trigger
    // this layout.
    if (m_frm)
        m_frm->removeEventFilter(this);
    m_frm = frm;
    m_controls.clear();
    m_initialWidth = 0;
    m_initialHeight = 0;
    m_lastState = 0;
    if (!m_frm)
        return;
    m_frm->installEventFilter(this);
    // A missing size records 0, which later disables the ratio mode for that direction.
    m_initialWidth = static_cast<qint32>(roundHalfEven(readValue(m_frm, "ScaleWidth").value_or(0)));
    m_initialHeight = static_cast<qint32>(roundHalfEven(readValue(m_frm, "ScaleHeight").value_or(0)));
    m_lastState = static_cast<qint32>(readValue(m_frm, "WindowState").value_or(0));
}

std::shared_ptr<Form_Control> Form_ControlPos::Add(QObject* control, qint32 MoveLeft, qint32 MoveTop, qint32 MoveWidth,
                                                   qint32 MoveHeight, bool MoveFontSize)
{
    auto entry = std::make_shared<Form_Control>();
    entry->Control = control;
    // Only the values the control yields are recorded, taken as it stands now; an edge without a
    // record is skipped at every resize.
    for (const char* key : {"Left", "Top", "Width", "Height", "FontSize"}) {
        if (const auto value = readValue(control, key))
            entry->Properties.insert(QString::fromLatin1(key), *value);
    }
    entry->Properties.insert("MoveLeft", MoveLeft);
    entry->Properties.insert("MoveTop", MoveTop);
    entry->Properties.insert("MoveWidth", MoveWidth);
    entry->Properties.insert("MoveHeight", MoveHeight);
    entry->Properties.insert("MoveFontSize", MoveFontSize);
    m_controls.push_back(entry);
    return entry;
}

std::shared_ptr<Form_Control> Form_ControlPos::AddProportional(QObject* control)
{
    // Mode 2 scales every edge by the window's ratio, and the font follows the height ratio.
    return Add(control, 2, 2, 2, 2, true);
}

bool Form_ControlPos::eventFilter(QObject* watched, QEvent* event)
{
    // A minimise or a restore from it may come as a state change without a resize.
    if (watched == m_frm && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        Form_Resize();
    // The event is passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

void Form_ControlPos::Form_Resize()
{
    if (!m_frm)
        return;
    // Falling back to the initial size makes the change 0 and the ratio 1, so the controls keep
    // their recorded values.
    const double scaleWidth = readValue(m_frm, "ScaleWidth").value_or(m_initialWidth);
    const double scaleHeight = readValue(m_frm, "ScaleHeight").value_or(m_initialHeight);
    // Example: with an initial width of 9600 and a current width of 10200, dW is 600, halfW 300
    // and rW 1.0625; a Left recorded as 1200 becomes 1800 in mode 1, 1275 in mode 2 and 1500 in
    // mode 3.
    const double dW = roundHalfEven(scaleWidth - m_initialWidth);
    const double dH = roundHalfEven(scaleHeight - m_initialHeight);
    // Halves round to even: a change of 5 gives 2.5, then 2.
    const double halfW = roundHalfEven(dW / 2);
    const double halfH = roundHalfEven(dH / 2);
    // A window bound without an inner area has no ratio: what would scale keeps its value.
    const std::optional<double> rW =
        m_initialWidth != 0 ? std::optional<double>(scaleWidth / m_initialWidth) : std::nullopt;
    const std::optional<double> rH =
        m_initialHeight != 0 ? std::optional<double>(scaleHeight / m_initialHeight) : std::nullopt;

    // Copied, so that an entry list started anew from inside a control's change cannot pull the list away.
    const auto entries = m_controls;
    for (const auto& entry : entries) {
        QObject* control = entry->Control;
        if (!control)
            continue;
        // Edges are handled in the order Left, Top, Width, Height.
        for (int edge = 0; edge < 4; ++edge) {
            const QString key = QString::fromLatin1(EdgeKeys[edge]);
            if (!entry->Properties.contains(key))
                continue;
            const double recorded = entry->Properties.value(key).toDouble();
            const bool horizontal = edge == 0 || edge == 2;
            switch (modeOf(*entry, ModeKeys[edge])) {
            case 1:
                writeValue(control, EdgeKeys[edge], recorded + (horizontal ? dW : dH));
                break;
            case 2:
                if (const auto ratio = horizontal ? rW : rH)
                    writeValue(control, EdgeKeys[edge], recorded * *ratio);
                break;
            case 3:
                writeValue(control, EdgeKeys[edge], recorded + (horizontal ? halfW : halfH));
                break;
            default:
                break;
            }
            // If the entry's Control reads as null after a write, the rest of this entry's edges
            // are skipped.
            if (!entry->Control)
                break;
        }
        // The font follows the height ratio whenever the height moves at all, whatever the height's mode.
        if (entry->Control && entry->Properties.value("MoveFontSize").toBool() && modeOf(*entry, "MoveHeight") != 0 &&
            entry->Properties.contains("FontSize") && rH)
            writeValue(control, "FontSize", entry->Properties.value("FontSize").toDouble() * *rH);
    }

    if (!m_frm)
        return;
    // The state is read after the controls are placed. The second pass finds the state equal to
    // m_lastState, so it recurses at most once.
    const auto state = static_cast<qint32>(readValue(m_frm, "WindowState").value_or(m_lastState));
    if (state != m_lastState) {
        m_lastState = state;
        if (state == 0)
            Form_Resize();
    }
}

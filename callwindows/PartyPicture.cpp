#include "callwindows/PartyPicture.h"

#include "callwindows/ContactPicture.h"
#include "common/LocGuru.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace callwindows {

namespace {

// The frame picture's size and the width of its border line, in its own pixels.
constexpr double kFrameWidth = 82;
constexpr double kFrameHeight = 102;
constexpr double kFrameBorder = 2;

// Long enough that a picture of a few hundred kilobytes comes without a word, short enough that a camera's photo is
// said at once.
std::chrono::milliseconds readingSignDelay{250};

} // namespace

QRect FittedPictureRect(const QSize& picture, const QRect& place)
{
    if (picture.isEmpty() || place.isEmpty())
        return QRect();
    // Products in 64 bits: a picture's sides may be large.
    const qint64 pw = picture.width();
    const qint64 ph = picture.height();
    int width = place.width();
    int height = place.height();
    if (pw * place.height() > ph * place.width())
        height = static_cast<int>(std::max<qint64>(1, (ph * place.width() + pw / 2) / pw));
    else
        width = static_cast<int>(std::max<qint64>(1, (pw * place.height() + ph / 2) / ph));
    return QRect(place.x() + (place.width() - width) / 2, place.y() + (place.height() - height) / 2, width, height);
}

QRect PictureInsideFrame(const QRect& frame)
{
    // The border is stretched with the frame; whatever part of a pixel it covers is left to it.
    const int dx = static_cast<int>(std::ceil(kFrameBorder * frame.width() / kFrameWidth - 1e-9));
    const int dy = static_cast<int>(std::ceil(kFrameBorder * frame.height() / kFrameHeight - 1e-9));
    return frame.adjusted(dx, dy, -dx, -dy);
}

PartyPicture::PartyPicture(QWidget* parent) : QLabel(parent)
{
    m_sign = new QTimer(this);
    m_sign->setSingleShot(true);
    connect(m_sign, &QTimer::timeout, this, [this] {
        m_signShown = true;
        update();
    });
}

void PartyPicture::setReadingSignDelay(std::chrono::milliseconds delay)
{
    readingSignDelay = delay;
}

void PartyPicture::setReading(bool reading)
{
    if (!reading) {
        m_sign->stop();
        if (m_signShown) {
            m_signShown = false;
            update();
        }
        return;
    }
    if (m_signShown || m_sign->isActive())
        return;
    if (readingSignDelay.count() <= 0) {
        m_signShown = true;
        update();
        return;
    }
    m_sign->start(readingSignDelay);
}

QRect PartyPicture::pictureRect() const
{
    const QSize shown = pixmap().isNull() ? DefaultCallerPicture().size() : pixmap().size();
    return FittedPictureRect(shown, rect());
}

void PartyPicture::paintEvent(QPaintEvent* event)
{
    if (!text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap shown = pixmap().isNull() ? DefaultCallerPicture() : pixmap();
    painter.drawPixmap(pictureRect(), shown);
    if (!m_signShown)
        return;
    // What the place shows now stays behind, paled, until the picture comes.
    painter.fillRect(rect(), QColor(255, 255, 255, 190));
    QFont small = font();
    if (small.pointSizeF() > 0)
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.9));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                     ProgramLocGuru().getTranslation(QStringLiteral("Loading picture...")));
}

} // namespace callwindows

#include "callwindows/PartyPicture.h"

#include "callwindows/ContactPicture.h"

#include <QPainter>

namespace callwindows {

PartyPicture::PartyPicture(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
}

void PartyPicture::paintEvent(QPaintEvent* event)
{
    if (!pixmap().isNull() || !text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), DefaultCallerPicture());
}

} // namespace callwindows

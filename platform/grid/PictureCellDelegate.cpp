#include "platform/grid/PictureCellDelegate.h"

#include "platform/grid/GridColumn.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace grid {

void PictureCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.typeId() != QMetaType::QImage) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QImage picture = decoration.value<QImage>();
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection, focus and any text as usual, without the icon.
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    cell.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    // The picture is the cell's only content: it fills the cell as far as its shape allows and never goes past
    // it. A row may be lower than the picture (a list whose rows took their height from a row without one),
    // and a picture drawn past its cell covers the rows beside it.
    const QRect room = cell.rect.adjusted(1, kPictureMargin, -1, -kPictureMargin);
    QSize size = picture.size();
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room.size(), Qt::KeepAspectRatio);
    if (size.isEmpty())
        return;
    QRect target(QPoint(0, 0), size);
    target.moveCenter(room.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
    painter->restore();
}

QSize PictureCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QFontMetrics metrics(cell.font);
    // The text's line is centred in the row: what its ink reaches past the line on one side is needed on both.
    const QRect ink = metrics.tightBoundingRect(QStringLiteral("\u00C9\u00C5\u00CA\u00C7\u0104gjpqy"));
    const int over = std::max({0, -ink.top() - metrics.ascent(), ink.bottom() + 1 - metrics.descent()});
    size.setHeight(std::max(size.height(), metrics.height() + 2 * over));
    return size;
}

} // namespace grid

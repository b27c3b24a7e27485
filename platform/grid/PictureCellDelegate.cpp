#include "platform/grid/PictureCellDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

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
    // Where the style would put the decoration, taken before the icon is dropped from the option.
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect place = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &cell, widget);
    // Background, selection, focus and any text as usual, without the icon.
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    cell.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QSize size = picture.size();
    if (size.width() > place.width() || size.height() > place.height())
        size.scale(place.size(), Qt::KeepAspectRatio);
    if (size.isEmpty())
        return;
    QRect target(QPoint(0, 0), size);
    target.moveCenter(place.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
    painter->restore();
}

} // namespace grid

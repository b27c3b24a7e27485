#pragma once

#include <QStyledItemDelegate>

namespace grid {

// Draws a cell whose decoration is a QImage (a Picture column's cell) straight from the image, and every
// other cell as the standard delegate does. Qt's own path wraps the image in a new icon for every paint
// and keeps a scaled copy of it in the pixmap cache under a key of its own, so that a long list scrolled
// through filled the cache with a copy of every picture it had ever shown.
class PictureCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Tall enough for the ink of the font's accented capitals and descenders, which reach past the line the style
    // measures a row by in many fonts and would be cut at the row's edge.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace grid

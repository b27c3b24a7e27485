#include "setupwizard/WrappingRadioButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <climits>

namespace {

constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
// The width asked for before a layout gives one: about a line of a dialog.
constexpr int kPreferredTextChars = 50;

} // namespace

WrappingRadioButton::WrappingRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingRadioButton::indicatorRoom() const
{
    return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
}

QRect WrappingRadioButton::textRect(int width) const
{
    const int textWidth = std::max(1, width - indicatorRoom());
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), kTextFlags, text());
    return QRect(indicatorRoom(), 0, textWidth, needed.height());
}

bool WrappingRadioButton::hasHeightForWidth() const
{
    return true;
}

int WrappingRadioButton::heightForWidth(int width) const
{
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
    // A pixel above and below, as the plain option keeps around its text.
    return std::max(indicator, textRect(width).height()) + 2;
}

QSize WrappingRadioButton::sizeHint() const
{
    const int oneLine = indicatorRoom() + fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(oneLine, indicatorRoom() + kPreferredTextChars * fontMetrics().averageCharWidth());
    return QSize(width, heightForWidth(width));
}

QSize WrappingRadioButton::minimumSizeHint() const
{
    const int width = indicatorRoom() + 10 * fontMetrics().averageCharWidth();
    return QSize(width, heightForWidth(width));
}

void WrappingRadioButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The indicator where the style puts it, at the first line; the text below is drawn wrapped.
    option.text.clear();
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
    option.rect.setHeight(std::max(indicator, fontMetrics().height()) + 2);
    style()->drawControl(QStyle::CE_RadioButton, &option, &painter, this);
    const QRect text = textRect(width()).translated(0, 1);
    style()->drawItemText(&painter, text, kTextFlags, palette(), isEnabled(), this->text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = text.adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool WrappingRadioButton::hitButton(const QPoint& pos) const
{
    // The whole text is part of the option, not only its first line.
    return rect().contains(pos);
}

#pragma once

#include <QRadioButton>

// An option whose text wraps at word boundaries to the width its layout gives it, growing in height as it
// needs: the wizard's mode texts are whole sentences, far wider than its fixed page. The text stays the
// button's own, so translation and late binding reach it as any option's.
class WrappingRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit WrappingRadioButton(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Room taken left of the text by the round indicator and the gap after it.
    int indicatorRoom() const;
    QRect textRect(int width) const;
};

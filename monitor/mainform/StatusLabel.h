#pragma once

#include <QLabel>

// The main window's status line. However long the status grows (the names of links that connect or are lost), it
// never asks the window for more room: the window keeps the size the user gave it, and a status wider than the line
// is cut with an ellipsis, its tooltip showing it whole. The text is plain: a link's name never reads as markup.
class StatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What fits of the status on its line, and whether that is less than the whole.
    QString shownText() const;
    bool isCut() const;
};

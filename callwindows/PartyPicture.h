#pragma once

#include <QLabel>
#include <QRect>
#include <QSize>

namespace callwindows {

// Where a picture of `picture`'s size is drawn in `place`: whole, in its own proportions, centred, and as large as
// the place allows, so that it fills the place in one dimension. Empty for an empty picture or place.
QRect FittedPictureRect(const QSize& picture, const QRect& place);

// The inside of the frame drawn around a party's picture (DefaultCallerFrame, stretched over `frame`): the place a
// party's picture takes, so that it covers the frame's whole inside and never its border.
QRect PictureInsideFrame(const QRect& frame);

// The picture place of a call's party: the party's picture when one is set, else the default picture of a caller
// without one, each drawn whole with its proportions kept (FittedPictureRect); what it leaves free shows what lies
// behind. The default is only painted, never set, so the place holds no picture of its own (`pixmap()` stays null)
// and any picture set later replaces it whole.
class PartyPicture : public QLabel
{
public:
    explicit PartyPicture(QWidget* parent = nullptr);

    // The rectangle the picture shown now takes inside the place.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace callwindows

#pragma once

#include <QLabel>
#include <QRect>
#include <QSize>
#include <chrono>

class QTimer;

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
// and any picture set later replaces it whole. While a picture for it is read (PictureLoad), the place says so over
// what it shows, once the read has taken longer than a moment: a small picture comes without a word.
class PartyPicture : public QLabel
{
public:
    explicit PartyPicture(QWidget* parent = nullptr);

    // The rectangle the picture shown now takes inside the place.
    QRect pictureRect() const;

    // A picture for the place is read, or no longer.
    void setReading(bool reading);
    // The place says that its picture is being read.
    bool readingSignShown() const { return m_signShown; }
    // The moment a read takes before the place says so; 0 says it at once.
    static void setReadingSignDelay(std::chrono::milliseconds delay);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_sign = nullptr;
    bool m_signShown = false;
};

} // namespace callwindows

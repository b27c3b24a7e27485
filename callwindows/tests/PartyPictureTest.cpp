// How a party's picture is drawn in the popup and the call details: whole, in its own proportions, centred in its
// frame and as large as the frame allows, whatever its size.

#include "callwindows/PartyPicture.h"

#include "callwindows/ContactPicture.h"
#include "callwindows/frmCallDetails.h"
#include "callwindows/frmNotification.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct PictureCase
{
    QSize picture;
    QRect place;
};

std::ostream& operator<<(std::ostream& os, const PictureCase& c)
{
    return os << c.picture.width() << "x" << c.picture.height() << " in " << c.place.width() << "x" << c.place.height();
}

class FittedPicture : public ::testing::TestWithParam<PictureCase>
{
};

// The popup's picture place at 96 dpi (the inside of its 61 x 72 frame), and a larger one.
const QRect kPopupPlace(8, 7, 57, 68);
const QRect kLargePlace(0, 0, 300, 120);

TEST_P(FittedPicture, KeepsItsProportionsIsCentredAndFillsThePlaceInOneDimension)
{
    const PictureCase c = GetParam();
    const QRect drawn = callwindows::FittedPictureRect(c.picture, c.place);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(c.place.contains(drawn));
    // The same proportions, up to the rounding of one side to whole pixels.
    const qint64 cross = qint64(drawn.width()) * c.picture.height() - qint64(drawn.height()) * c.picture.width();
    EXPECT_LE(std::llabs(cross), std::max(c.picture.width(), c.picture.height()));
    // Centred: the room left on either side differs by one pixel at most.
    EXPECT_LE(std::abs((drawn.left() - c.place.left()) - (c.place.right() - drawn.right())), 1);
    EXPECT_LE(std::abs((drawn.top() - c.place.top()) - (c.place.bottom() - drawn.bottom())), 1);
    // As large as the place allows: it reaches both edges of one dimension.
    EXPECT_TRUE(drawn.width() == c.place.width() || drawn.height() == c.place.height())
        << drawn.width() << "x" << drawn.height();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FittedPicture,
                         ::testing::Values(PictureCase{{100, 300}, kPopupPlace}, PictureCase{{400, 100}, kPopupPlace},
                                           PictureCase{{200, 200}, kPopupPlace},
                                           // The contact editor's canvas, and the default picture's own size.
                                           PictureCase{{204, 252}, kPopupPlace}, PictureCase{{79, 85}, kPopupPlace},
                                           // Smaller than the place: drawn larger.
                                           PictureCase{{4, 4}, kPopupPlace}, PictureCase{{16, 9}, kPopupPlace},
                                           // Extremes: a line of pixels, and a photo far larger than any screen.
                                           PictureCase{{1, 1000}, kPopupPlace}, PictureCase{{1000, 1}, kPopupPlace},
                                           PictureCase{{40000, 30000}, kPopupPlace},
                                           PictureCase{{100, 300}, kLargePlace}, PictureCase{{400, 100}, kLargePlace}));

TEST(FittedPictureEmpty, NoPictureOrNoPlaceDrawsNothing)
{
    EXPECT_TRUE(callwindows::FittedPictureRect(QSize(), kPopupPlace).isEmpty());
    EXPECT_TRUE(callwindows::FittedPictureRect(QSize(0, 10), kPopupPlace).isEmpty());
    EXPECT_TRUE(callwindows::FittedPictureRect(QSize(10, 10), QRect()).isEmpty());
}

QImage filled(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The bounding box of the pixels of this colour in the image.
QRect colourBox(const QImage& image, const QColor& colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The picture is drawn where FittedPictureRect says and nowhere else; the default picture is drawn the same way.
TEST(PartyPictureDrawing, APictureIsDrawnWholeInItsRectangleAndTheRestShowsWhatLiesBehind)
{
    for (const QSize size : {QSize(100, 300), QSize(400, 100), QSize(200, 200)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QWidget back;
        back.setAutoFillBackground(true);
        QPalette palette = back.palette();
        palette.setColor(QPalette::Window, Qt::green);
        back.setPalette(palette);
        back.resize(80, 90);
        callwindows::PartyPicture picture(&back);
        picture.setGeometry(kPopupPlace);
        picture.setPixmap(QPixmap::fromImage(filled(size, Qt::red)));
        const QImage shot = back.grab().toImage();
        const QRect expected = callwindows::FittedPictureRect(size, kPopupPlace);
        EXPECT_EQ(picture.pictureRect().translated(kPopupPlace.topLeft()), expected);
        EXPECT_EQ(colourBox(shot, Qt::red), expected);
        // What the picture leaves free inside its place is the background.
        const QRect free = QRect(kPopupPlace.topLeft(), QSize(kPopupPlace.width(), 1));
        if (expected.top() > kPopupPlace.top()) {
            EXPECT_EQ(QColor(shot.pixel(free.topLeft())), QColor(Qt::green));
        }
    }
}

// In both windows the picture place is the whole inside of its frame: no band of the frame stays empty below the
// picture, and the frame's line is never covered.
class PicturePlaces : public TempHomeTest
{
protected:
    FakeCallWindowsHost host;
};

void expectInsideItsFrame(const QLabel* picture, const QLabel* frame)
{
    SCOPED_TRACE(picture->objectName().toStdString());
    ASSERT_EQ(picture->parentWidget(), frame->parentWidget());
    const QRect inside = callwindows::PictureInsideFrame(frame->geometry());
    EXPECT_EQ(picture->geometry(), inside);
    // The frame's line is two of its 82 x 102 pixels wide; a pixel more at most on each side is left to it.
    const double lineX = 2.0 * frame->width() / 82;
    const double lineY = 2.0 * frame->height() / 102;
    EXPECT_GE(inside.left() - frame->geometry().left(), lineX - 0.01);
    EXPECT_LE(inside.left() - frame->geometry().left(), lineX + 1);
    EXPECT_GE(frame->geometry().bottom() - inside.bottom(), lineY - 0.01);
    EXPECT_LE(frame->geometry().bottom() - inside.bottom(), lineY + 1);
    EXPECT_LE(std::abs((inside.top() - frame->geometry().top()) - (frame->geometry().bottom() - inside.bottom())), 1);
}

TEST_F(PicturePlaces, ThePopupAndTheCallDetailsDrawThePictureOverTheFramesWholeInside)
{
    frmNotification popup(&host);
    expectInsideItsFrame(popup.imgUser, popup.Image1);
    frmCallDetails details(&host);
    expectInsideItsFrame(details.imgCaller, details.imgCallerBorder);
    expectInsideItsFrame(details.imgCalledUser, details.imgCalledBorder);
}

} // namespace

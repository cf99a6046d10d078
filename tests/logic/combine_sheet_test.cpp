// Combined and ID-card sheets as images: where each original lands, which way it is turned,
// the borders, and the sheet's format.
#include "logic/combine_sheet.h"

#include "support/images.h"

#include <gtest/gtest.h>

using testing_support::Filled;

namespace {

constexpr double kDpi = 20;  // small pages, whole millimetres land near whole pixels
const QSizeF kA4(210, 297);

// An original of w × h mm in one grey level, with a black marker in its top-left corner.
QImage Original(double wMm, double hMm, int grey)
{
    QImage image = Filled(int(std::lround(wMm * kDpi / 25.4)), int(std::lround(hMm * kDpi / 25.4)),
                          QImage::Format_Grayscale8, grey);
    for (int y = 0; y < 8; ++y) std::fill(image.scanLine(y), image.scanLine(y) + 8, uchar(0));
    return image;
}

int GreyAt(const QImage& sheet, QPointF mm)
{
    return qGray(sheet.pixel(int(mm.x() * kDpi / 25.4), int(mm.y() * kDpi / 25.4)));
}

TEST(CombinedSheet, TwoInOneTurnsPortraitOriginalsIntoTheHalvesInOrder)
{
    const auto sheet = copy::CombinedSheet({Original(210, 297, 100), Original(210, 297, 200)}, kA4, kDpi, 2,
                                           copy::CombineOrder::Rows, false);
    ASSERT_EQ(sheet.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(sheet.image.size(), QSize(165, 234));
    EXPECT_NEAR(sheet.scale, 210 / 297.0, 0.002);  // the original is whole pixels
    EXPECT_NEAR(GreyAt(sheet.image, {105, 74}), 100, 1);
    EXPECT_NEAR(GreyAt(sheet.image, {105, 222}), 200, 1);
    // Turned clockwise: the original's top-left corner is at its cell's top-right.
    EXPECT_LT(GreyAt(sheet.image, {207, 2}), 60);
    EXPECT_NEAR(GreyAt(sheet.image, {3, 2}), 100, 1);
    EXPECT_EQ(sheet.image.dotsPerMeterX(), 787);
}

TEST(CombinedSheet, FourInOneOrdersAndBordersAndAPartSheet)
{
    std::vector<QImage> three = {Original(210, 297, 60), Original(210, 297, 120), Original(210, 297, 180)};
    for (const auto order : {copy::CombineOrder::Rows, copy::CombineOrder::Columns}) {
        const auto sheet = copy::CombinedSheet(three, kA4, kDpi, 4, order, true);
        ASSERT_FALSE(sheet.image.isNull());
        EXPECT_NEAR(sheet.scale, 0.5, 0.002);
        const QPointF second = order == copy::CombineOrder::Rows ? QPointF(157, 74) : QPointF(52, 222);
        EXPECT_NEAR(GreyAt(sheet.image, {52, 74}), 60, 1);
        EXPECT_NEAR(GreyAt(sheet.image, second), 120, 1);
        // The fourth quarter stays white; every original has its thin dark border.
        EXPECT_EQ(GreyAt(sheet.image, {157, 222}), 255);
        EXPECT_EQ(qGray(sheet.image.pixel(0, 60)), 0);
        EXPECT_EQ(qGray(sheet.image.pixel(82, 60)), 0);
    }
}

TEST(CombinedSheet, ColourMakesAColourSheetAndOneBitOriginalsAreReducedToGrey)
{
    QImage colour = Filled(80, 110, QImage::Format_RGB888, 0);
    colour.fill(QColor(200, 30, 30));
    const QImage oneBit = testing_support::OneBit(80, 110, 0);
    const auto mixed = copy::CombinedSheet({colour, oneBit}, kA4, kDpi, 2, copy::CombineOrder::Rows, false);
    ASSERT_EQ(mixed.image.format(), QImage::Format_RGB888);
    EXPECT_EQ(mixed.image.pixel(80, 60), qRgb(200, 30, 30));
    EXPECT_EQ(mixed.image.pixel(80, 180), qRgb(0, 0, 0));
    const auto mono = copy::CombinedSheet({oneBit}, kA4, kDpi, 2, copy::CombineOrder::Rows, false);
    EXPECT_EQ(mono.image.format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(copy::CombinedSheet({}, kA4, kDpi, 2, copy::CombineOrder::Rows, false).image.isNull());
}

TEST(IdCardSheet, FrontAboveAndBackBelowAtTheirOwnSize)
{
    const QImage front = Original(95.6, 64, 90), back = Original(95.6, 64, 170);
    const auto sheet = copy::IdCardSheet(front, back, kA4, kDpi);
    ASSERT_FALSE(sheet.image.isNull());
    EXPECT_EQ(sheet.scale, 1);
    EXPECT_NEAR(GreyAt(sheet.image, {105, 74}), 90, 1);
    EXPECT_NEAR(GreyAt(sheet.image, {105, 222}), 170, 1);
    EXPECT_EQ(GreyAt(sheet.image, {20, 74}), 255) << "the card is centred, paper beside it";
    // The marker of the front's top-left corner, upright, at the area's place.
    EXPECT_LT(GreyAt(sheet.image, {58.5, 43.5}), 60);
    EXPECT_EQ(copy::PixelsOf({57.2, 42.25, 95.6, 64}, kDpi), QRect(45, 33, 75, 51));
}

}  // namespace

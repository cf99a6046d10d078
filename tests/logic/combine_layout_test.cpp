// The places of the originals on a combined sheet and of the two sides of an ID card.
#include "logic/combine_layout.h"

#include <gtest/gtest.h>

using copy::CombineOrder;

namespace {

constexpr QSizeF kA4(210, 297), kA4Landscape(297, 210), kA5(148, 210);

void ExpectRect(const QRectF& got, const QRectF& want, const std::string& what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

TEST(CombineLayout, CellsInReadingOrder)
{
    struct Case {
        const char* what;
        QSizeF sheet;
        int count;
        CombineOrder order;
        bool turned;
        std::vector<QRectF> cells;
    };
    const Case cases[] = {
        {"2in1 portrait", kA4, 2, CombineOrder::Rows, false, {{0, 0, 210, 148.5}, {0, 148.5, 210, 148.5}}},
        {"2in1 landscape", kA4Landscape, 2, CombineOrder::Rows, false, {{0, 0, 148.5, 210}, {148.5, 0, 148.5, 210}}},
        // Read turned a quarter anticlockwise, the top half is the left one.
        {"2in1 portrait, turned", kA4, 2, CombineOrder::Rows, true, {{0, 0, 210, 148.5}, {0, 148.5, 210, 148.5}}},
        {"2in1 landscape, turned", kA4Landscape, 2, CombineOrder::Rows, true,
         {{148.5, 0, 148.5, 210}, {0, 0, 148.5, 210}}},
        {"4in1 rows", kA4, 4, CombineOrder::Rows, false,
         {{0, 0, 105, 148.5}, {105, 0, 105, 148.5}, {0, 148.5, 105, 148.5}, {105, 148.5, 105, 148.5}}},
        {"4in1 columns", kA4, 4, CombineOrder::Columns, false,
         {{0, 0, 105, 148.5}, {0, 148.5, 105, 148.5}, {105, 0, 105, 148.5}, {105, 148.5, 105, 148.5}}},
        // Turned: the reading frame's top-left is the sheet's top-right.
        {"4in1 rows, turned", kA4, 4, CombineOrder::Rows, true,
         {{105, 0, 105, 148.5}, {105, 148.5, 105, 148.5}, {0, 0, 105, 148.5}, {0, 148.5, 105, 148.5}}},
        {"one", kA4, 1, CombineOrder::Rows, false, {{0, 0, 210, 297}}},
    };
    for (const Case& c : cases) {
        const auto cells = copy::CombineCells(c.sheet, c.count, c.order, c.turned);
        ASSERT_EQ(cells.size(), c.cells.size()) << c.what;
        for (size_t i = 0; i < cells.size(); ++i) ExpectRect(cells[i], c.cells[i], std::string(c.what) + " #" + std::to_string(i));
    }
}

TEST(CombineLayout, OriginalsAreReducedTurnedWhereThatIsLargerAndCentred)
{
    struct Case {
        const char* what;
        QSizeF sheet;
        int count;
        QSizeF original;
        bool turned;
        double scale;
        QRectF first;
    };
    const Case cases[] = {
        // A4 portrait originals on an A4 portrait sheet: turned into the landscape halves at
        // 210 / 297 (70.7 %), filling them all but a twentieth of a millimetre.
        {"2in1 A4 on A4", kA4, 2, kA4, true, 210 / 297.0, {0, (148.5 - 210 * 210 / 297.0) / 2, 210, 210 * 210 / 297.0}},
        {"2in1 A4 landscape on A4", kA4, 2, kA4Landscape, false, 210 / 297.0, {0, (148.5 - 210 * 210 / 297.0) / 2, 210, 210 * 210 / 297.0}},
        {"2in1 A4 on A4 landscape", kA4Landscape, 2, kA4, false, 210 / 297.0, {(148.5 - 210 * 210 / 297.0) / 2, 0, 210 * 210 / 297.0, 210}},
        // 4in1 A4 on A4: the quarters are portrait, nothing turns, half size.
        {"4in1 A4 on A4", kA4, 4, kA4, false, 0.5, {0, 0, 105, 148.5}},
        // A5 on A4 2in1: A5 is A4's half, so it fits at 100 % turned.
        {"2in1 A5 on A4", kA4, 2, kA5, true, 1.0, {0, 0.25, 210, 148}},
        // A square original stays upright and is centred across.
        {"2in1 square", kA4, 2, QSizeF(160, 160), false, 148.5 / 160, {30.75, 0, 148.5, 148.5}},
        // An original smaller than its cell keeps its size, upright, centred.
        {"4in1 card", kA4, 4, QSizeF(54, 85.6), false, 1.0, {25.5, 31.45, 54, 85.6}},
        {"2in1 card", kA4, 2, QSizeF(54, 85.6), false, 1.0, {78, 31.45, 54, 85.6}},
    };
    for (const Case& c : cases) {
        const auto placed = copy::CombineLayout(c.sheet, c.count, CombineOrder::Rows, {c.original, c.original});
        ASSERT_EQ(placed.size(), 2u) << c.what;
        EXPECT_EQ(placed[0].turned, c.turned) << c.what;
        EXPECT_NEAR(placed[0].scale, c.scale, 1e-9) << c.what;
        ExpectRect(placed[0].image, c.first, c.what);
        // Every image lies inside its cell.
        for (const auto& p : placed) EXPECT_TRUE(p.cell.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p.image)) << c.what;
    }
}

TEST(CombineLayout, ASheetTakesAtMostItsCountAndThePartSheetKeepsItsPlaces)
{
    const std::vector<QSizeF> five(5, kA4);
    EXPECT_EQ(copy::CombineLayout(kA4, 4, CombineOrder::Rows, five).size(), 4u);
    const auto three = copy::CombineLayout(kA4, 4, CombineOrder::Columns, {kA4, kA4, kA4});
    ASSERT_EQ(three.size(), 3u);
    ExpectRect(three[2].cell, {105, 0, 105, 148.5}, "third of 縦");
    EXPECT_TRUE(copy::CombineLayout(kA4, 2, CombineOrder::Rows, {}).empty());
    // An empty original is placed nowhere, at scale 0.
    EXPECT_EQ(copy::PlaceInCell({0, 0, 10, 10}, QSizeF(0, 5)).scale, 0);
}

TEST(IdCard, AreaAndHalves)
{
    ExpectRect(copy::IdCardScanArea({0, 0}), {0, 0, 95.6, 64.0}, "at the origin");
    ExpectRect(copy::IdCardScanArea({20, 30}), {20, 30, 95.6, 64.0}, "moved");
    ExpectRect(copy::IdCardScanArea({-5, -1}), {0, 0, 95.6, 64.0}, "never off the bed");
    struct Case {
        QSizeF sheet;
        double scale;
        QRectF front, back;
    };
    const Case cases[] = {
        {kA4, 1.0, {57.2, 42.25, 95.6, 64}, {57.2, 190.75, 95.6, 64}},
        {kA4Landscape, 1.0, {100.7, 20.5, 95.6, 64}, {100.7, 125.5, 95.6, 64}},
        // A half of 90 × 60 takes the area at 60 / 64.
        {QSizeF(90, 120), 60 / 64.0, {(90 - 95.6 * 60 / 64) / 2, 0, 95.6 * 60 / 64, 60}, {(90 - 95.6 * 60 / 64) / 2, 60, 95.6 * 60 / 64, 60}},
    };
    for (const Case& c : cases) {
        const auto sides = copy::IdCardLayout(c.sheet, QSizeF(95.6, 64));
        ASSERT_EQ(sides.size(), 2u);
        EXPECT_NEAR(sides[0].scale, c.scale, 1e-9);
        EXPECT_FALSE(sides[0].turned);
        ExpectRect(sides[0].image, c.front, "front");
        ExpectRect(sides[1].image, c.back, "back");
    }
}

}  // namespace

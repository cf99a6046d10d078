// The blank-page rule on pages of every kind of pixel: paper, show-through, a margin's
// shadow, a page number, one-bit pages of either palette.
#include "imaging/kernels/blank_page.h"

#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "support/images.h"

#include <gtest/gtest.h>

namespace {

using testing_support::Filled;

// A page of w × h in `format` (paper at `paper`), with a dark box.
QImage Page(QImage::Format format, int paper, QRect ink, QRect shadow = {})
{
    QImage grey = Filled(400, 560, QImage::Format_Grayscale8, paper);
    for (const QRect& r : {ink, shadow})
        for (int y = r.top(); y <= r.bottom() && !r.isEmpty(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) grey.scanLine(y)[x] = 20;
    if (format == QImage::Format_Mono) return grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return grey.convertToFormat(format);
}

TEST(BlankPage, TheRuleOnPagesOfEveryKind)
{
    constexpr int kMargin = 20;
    struct Case {
        const char* what;
        int paper;
        QRect ink;
        QRect shadow;
        bool blank;
    };
    const Case cases[] = {
        {"white paper", 255, {}, {}, true},
        {"show-through, tinted paper", 170, {}, {}, true},
        {"the sheet's edge in shadow", 255, {}, QRect(0, 0, 400, 15), true},
        {"a few specks", 255, QRect(200, 200, 5, 5), {}, true},
        {"a page number", 255, QRect(190, 500, 24, 12), {}, false},
        {"a line of text", 255, QRect(40, 60, 300, 10), {}, false},
        {"ink just inside the margin", 255, QRect(20, 20, 30, 20), {}, false},
    };
    for (const QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGB32,
                                        QImage::Format_Indexed8, QImage::Format_Mono}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(int(format)) + " " + c.what);
            QImage page = Page(format, c.paper, c.ink, c.shadow);
            if (format == QImage::Format_Mono && c.paper < 200) continue;  // no grey in one bit
            EXPECT_EQ(imaging::IsBlank(imaging::CountInk(page, kMargin)), c.blank)
                << imaging::CountInk(page, kMargin).dark;
        }
    }
}

TEST(BlankPage, OneBitPagesOfEitherPaletteAndPagesInsideTheirMargin)
{
    QImage ink = Page(QImage::Format_Mono, 255, QRect(40, 60, 300, 10));
    QImage swapped = ink;
    swapped.invertPixels();
    swapped.setColorTable({ink.colorTable()[1], ink.colorTable()[0]});  // the same page, bits the other way
    EXPECT_EQ(imaging::CountInk(ink, 20).dark, imaging::CountInk(swapped, 20).dark);
    EXPECT_EQ(imaging::CountInk(ink, 20).dark, 300 * 10);
    // A page no larger than its margins has nothing to judge: it is not left out.
    EXPECT_FALSE(imaging::IsBlank(imaging::CountInk(Filled(30, 30, QImage::Format_Grayscale8, 255), 20)));
    const ScopedImage blank(imaging::Store(Filled(100, 100, QImage::Format_Grayscale8, 255)));
    EXPECT_EQ(ImgKitBlankPage(blank.get(), 5), 1);
    EXPECT_EQ(ImgKitBlankPage(0, 5), -1);
}

// Grey rows are counted eight pixels a word: every width and margin that leaves a part
// word at either end counts as the plain rule does, 127 and 128 on either side of it.
TEST(BlankPage, GreyCountsMatchThePlainCountAtEveryWidth)
{
    for (int w = 1; w <= 40; ++w)
        for (int margin : {0, 1, 3}) {
            QImage grey = testing_support::Random(w, 9, QImage::Format_Grayscale8, unsigned(w * 5 + margin));
            grey.scanLine(4)[w / 2] = 127;
            if (w > 1) grey.scanLine(5)[w / 2] = 128;
            qint64 dark = 0;
            for (int y = margin; y < 9 - margin; ++y)
                for (int x = margin; x < w - margin; ++x) dark += grey.constScanLine(y)[x] < 128;
            EXPECT_EQ(imaging::CountInk(grey, margin).dark, dark) << w << " " << margin;
        }
}

}  // namespace

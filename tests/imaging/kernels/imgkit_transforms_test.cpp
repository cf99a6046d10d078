// The ImgKit transforms through handles: what they accept, what they refuse, and that a
// refusal or a bad handle changes nothing.
#include "imaging/imgkit.h"

#include "imaging/images/image_store.h"
#include "imaging/images/memory_limit.h"
#include "imaging/kernels/reference_kernels.h"
#include "support/images.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using testing_support::Bytes;
using testing_support::ImageOf;
using testing_support::Kind;
using testing_support::Random;
using testing_support::RandomOneBit;

// Builds an indexed image of random indices whose table holds colours, not greys: entry i is (i,
// 255 - i, i * 7 mod 256), so entry 10 is (10, 245, 70). Red would equal green only at i = 127.5,
// so no entry is a grey and the image must count as kind 4, not 3.
QImage Palette(int w, int h)
{
    QImage image = Random(w, h, QImage::Format_Indexed8, 9);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i) colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
    image.setColorTable(colours);
    return image;
}

// One image of every colour kind the layer can hold.
std::vector<std::pair<int, QImage>> EveryKind()
{
    // Indexed storage with a table where entry i is grey level i. It shares its format with the
    // colour palette below, so the two can be told apart only by looking at the table; the
    // expected kind is that of plain grey.
    QImage greyPalette = Random(40, 30, QImage::Format_Indexed8, 4);
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i) greys.push_back(qRgb(i, i, i));
    greyPalette.setColorTable(greys);
    // Each pair holds the number that Kind() must report and the image to store. Grey stands in it
    // twice, as Grayscale8 and as the grey palette. Tests that name corner pixels rely on the
    // common size of 40 x 30.
    return {{0, RandomOneBit(40, 30)},
            {3, Random(40, 30, QImage::Format_Grayscale8)},
            {3, greyPalette},
            {4, Palette(40, 30)},
            {5, Random(40, 30, QImage::Format_RGB888)},
            {6, Random(40, 30, QImage::Format_RGB16)},
            {7, Random(40, 30, QImage::Format_RGB32)}};
}

TEST(ImgKitTransforms, NoneAndReleasedHandlesFailEverywhere)
{
    const ImgHandle released = imaging::Store(Random(8, 8, QImage::Format_RGB888));
    ImgKitMemFree(released);
    QWidget* none = nullptr;
    // Three ways to be invalid: zero for no image, a number that was valid until it was freed, and
    // a large number this test never got from Store.
    for (ImgHandle h : {ImgHandle(0), released, ImgHandle(0xFFFFFFF0)}) {
        ImageInfo info{};
        EXPECT_EQ(ImgKitCopy(h, "", ""), 0u);
        EXPECT_EQ(ImgKitImageInfo(h, &info), 0);
        EXPECT_EQ(ImgKitImageSize(h, "", "", 10, 10), 0u);
        EXPECT_EQ(ImgKitBmpFileSave("x.bmp", h, "", "", 0), 0);
        EXPECT_EQ(ImgKitJpegFileSave("x.jpg", h, "", "", 75, 0), 0);
        EXPECT_EQ(ImgKitDisplay(none, h, 1), 0);
        EXPECT_EQ(ImgKitColorReverse(h, "", ""), 0);
        EXPECT_EQ(ImgKitRotation(h, "", "", 4), 0u);
        EXPECT_EQ(ImgKitMosaic(h, "", "", 8), 0);
        EXPECT_EQ(ImgKitEmboss(h, "", ""), 0);
        EXPECT_EQ(ImgKitFilter(h, "", "", 0), 0);
        EXPECT_EQ(ImgKitFilter(h, "", "", 3), 0);
        // Freeing must tolerate these handles too; for the released one this is a second free.
        ImgKitMemFree(h);
    }
    // The save calls above failed by return value; this checks that they also left no empty or
    // partial file in the working directory.
    EXPECT_FALSE(QFile::exists("x.bmp"));
    EXPECT_FALSE(QFile::exists("x.jpg"));
}

// Which operation takes which kind; a refused one leaves the image exactly as it was.
TEST(ImgKitTransforms, EachOperationTakesItsColourKinds)
{
    // One call under test and the kinds it must accept. A kind absent from the set must be
    // refused, so an empty set means that the call fails on every image.
    struct Op {
        const char* name;
        std::function<int(ImgHandle)> run;
        std::set<int> kinds;
    };
    // The last two entries have empty sets because the argument itself is refused, whatever the
    // image: filter number 1 and a mosaic cell of 0.
    const std::vector<Op> ops = {
        {"reverse", [](ImgHandle h) { return ImgKitColorReverse(h, "", ""); }, {0, 3, 4, 5, 6, 7}},
        {"mosaic", [](ImgHandle h) { return ImgKitMosaic(h, "", "", 8); }, {0, 3, 4, 5, 6, 7}},
        {"emboss", [](ImgHandle h) { return ImgKitEmboss(h, "", ""); }, {3}},
        {"blur", [](ImgHandle h) { return ImgKitFilter(h, "", "", 0); }, {5, 7}},
        {"outline", [](ImgHandle h) { return ImgKitFilter(h, "", "", 3); }, {5, 7}},
        {"filter 1", [](ImgHandle h) { return ImgKitFilter(h, "", "", 1); }, {}},
        {"mosaic 0", [](ImgHandle h) { return ImgKitMosaic(h, "", "", 0); }, {}},
    };
    for (const auto& op : ops) {
        for (const auto& [kind, image] : EveryKind()) {
            // A fresh handle for each pair of operation and kind, so that an effect accepted
            // earlier cannot alter the input of the next one.
            const ImgHandle h = imaging::Store(image);
            ASSERT_EQ(Kind(h), kind);
            const int result = op.run(h);
            if (op.kinds.count(kind)) {
                EXPECT_NE(result, 0) << op.name << " kind " << kind;
                // Only the size is checked on success, as this test is about acceptance.
                EXPECT_EQ(ImageOf(h).size(), image.size());
            } else {
                EXPECT_EQ(result, 0) << op.name << " kind " << kind;
                EXPECT_EQ(ImageOf(h), image) << op.name << " kind " << kind;
                EXPECT_EQ(ImageOf(h).format(), image.format());
            }
            ImgKitMemFree(h);
        }
    }
}

TEST(ImgKitTransforms, MirrorAndResizeGiveNewHandlesOnEveryKind)
{
    for (const auto& [kind, image] : EveryKind()) {
        const ImgHandle h = imaging::Store(image);
        const ImgHandle m = ImgKitRotation(h, "", "", 4);
        ASSERT_NE(m, 0u) << kind;
        EXPECT_EQ(ImageOf(h), image);
        // Both sides go through RGB32 so that the comparison is of colours seen, not of storage
        // format or palette layout.
        EXPECT_EQ(ImageOf(m).convertToFormat(QImage::Format_RGB32),
                  image.mirrored(true, false).convertToFormat(QImage::Format_RGB32)) << kind;
        // A mirror undoes itself, so the second pass must give the source back, this time compared
        // without a conversion.
        const ImgHandle back = ImgKitRotation(m, "", "", 4);
        EXPECT_EQ(ImageOf(back), image) << kind;

        // From 40 x 30 to 17 x 45 the width shrinks while the height grows, so one call covers a
        // reduction and an enlargement.
        const ImgHandle r = ImgKitImageSize(h, "", "", 17, 45);
        ASSERT_NE(r, 0u) << kind;
        EXPECT_EQ(ImageOf(r).size(), QSize(17, 45));
        EXPECT_EQ(ImageOf(h), image);
        const int expected = kind == 4 ? 5 : kind;  // a colour palette comes back as 24 bits
        EXPECT_EQ(Kind(r), expected);
        for (ImgHandle x : {h, m, back, r}) ImgKitMemFree(x);
    }
}

// A one-bit page keeps its tone through a resize, whichever way its colour table is
// ordered: a white page with a black bar stays white with a black bar.
TEST(ImgKitTransforms, ResizeKeepsAOneBitPageInTone)
{
    for (const bool blackFirst : {true, false}) {
        SCOPED_TRACE(blackFirst ? "black first" : "white first");
        QImage page(80, 60, QImage::Format_Mono);
        // The index that means white differs between the two passes: 1 with black first, 0 with
        // white first. The fill and the bar below choose their index to match, so both pages look
        // the same and only the stored bits are opposite.
        page.setColorTable(blackFirst ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                      : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(blackFirst ? 1u : 0u);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x) page.setPixel(x, y, blackFirst ? 0u : 1u);
        const ImgHandle h = imaging::Store(page);
        // Height halves from 60 to 30, so the bar of 20 rows ends up in rows 0 to 9. Row 2 lies
        // well inside it and row 25 well inside the page, both away from the blended edge. The
        // checks read colours through the table, so the result may order its own table either way.
        const ImgHandle r = ImgKitImageSize(h, "", "", 120, 30);
        ASSERT_NE(r, 0u);
        const QImage out = ImageOf(r);
        EXPECT_EQ(Kind(r), 0);
        EXPECT_EQ(qGray(out.pixel(60, 25)), 255);  // the page
        EXPECT_EQ(qGray(out.pixel(60, 2)), 0);     // the bar
        ImgKitMemFree(h);
        ImgKitMemFree(r);
    }
}

// Half a turn in place keeps the kind; each pixel goes to the opposite corner, and two
// halves give the page back.
TEST(ImgKitTransforms, HalfATurnOnEveryKind)
{
    for (const auto& [kind, image] : EveryKind()) {
        // The scoped owner frees the handle even when an ASSERT below fails, since a failed ASSERT
        // returns from the test at once.
        const ScopedImage h(imaging::Store(image));
        ASSERT_EQ(ImgKitTurnHalf(h.get()), 1) << kind;
        EXPECT_EQ(Kind(h.get()), kind);
        const QImage turned = ImageOf(h.get());
        EXPECT_EQ(turned.size(), image.size());
        // With sides of 40 and 30 the last column is 39 and the last row 29, so (7, 11) must land
        // on (32, 18). Two opposite corners, a third corner and an inner point tell a half turn
        // from a mirror in one direction.
        for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(7, 11), QPoint(39, 29)})
            EXPECT_EQ(turned.pixel(39 - p.x(), 29 - p.y()), image.pixel(p)) << kind;
        ASSERT_EQ(ImgKitTurnHalf(h.get()), 1);
        EXPECT_EQ(ImageOf(h.get()), image) << kind;
    }
    EXPECT_EQ(ImgKitTurnHalf(0), 0);
}

TEST(ImgKitTransforms, BadArgumentsFailAndLeaveTheSource)
{
    const QImage image = Random(30, 20, QImage::Format_RGB888);
    const ImgHandle h = imaging::Store(image);
    // Counted after the source is stored, so a refused call that still left a new image behind
    // would show as a higher count at the end.
    const int live = imaging::LiveCount();
    imaging::SetUsableMemoryForTests(qint64(1) << 30);  // images up to 256 MiB
    // 40000 x 10 needs only about 1.2 MB at three bytes a pixel, so it has to fail on its width,
    // not on memory. 10000 x 10000 needs 300,000,000 bytes, more than the 268,435,456 of 256 MiB.
    for (auto [w, hgt] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -1}, {40000, 10}, {10000, 10000}})
        EXPECT_EQ(ImgKitImageSize(h, "", "", w, hgt), 0u) << w << "x" << hgt;
    // EXPECT does not leave the test on failure, so this reset is reached even if a size above was
    // wrongly accepted, and the setting does not carry over to later tests.
    imaging::SetUsableMemoryForTests(0);
    // Code 4 is the mirror used elsewhere in these tests; its neighbours and its negative must
    // fail without making a handle.
    for (int code : {0, 1, 2, 3, 5, -4}) EXPECT_EQ(ImgKitRotation(h, "", "", code), 0u) << code;
    EXPECT_EQ(imaging::LiveCount(), live);
    EXPECT_EQ(ImageOf(h), image);
    ImgKitMemFree(h);
}

TEST(ImgKitTransforms, AnEffectChangesOnlyItsOwnHandle)
{
    const QImage image = Random(50, 40, QImage::Format_RGB888);
    const ImgHandle h = imaging::Store(image);
    const ImgHandle copy = ImgKitCopy(h, "", "");
    ASSERT_NE(ImgKitFilter(h, "", "", 0), 0);
    EXPECT_EQ(ImageOf(h), reference::Blur(image));
    EXPECT_EQ(ImageOf(copy), image);
    // 255 - (255 - v) is v, so two negations must restore the copy exactly.
    ASSERT_NE(ImgKitColorReverse(copy, "", ""), 0);
    ASSERT_NE(ImgKitColorReverse(copy, "", ""), 0);
    EXPECT_EQ(ImageOf(copy), image);
    ImgKitMemFree(h);
    ImgKitMemFree(copy);
}

// Negative and mosaic work in the image's own buffer when no copy shares it; a copy
// taken before keeps its pixels either way.
TEST(ImgKitTransforms, InPlaceEffectsNeverReachACopy)
{
    for (auto format : {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_Mono}) {
        const QImage image =
            format == QImage::Format_Mono ? RandomOneBit(700, 500, 11) : Random(700, 500, format, 11);
        const ImgHandle h = imaging::Store(image);
        const ImgHandle copy = ImgKitCopy(h, "", "");
        ASSERT_NE(ImgKitMosaic(h, "", "", 8), 0);
        EXPECT_EQ(ImageOf(copy), image);
        const QImage mosaic = ImageOf(h).copy();  // a deep copy: h stays unshared
        ImgKitMemFree(copy);
        // A second mosaic changes nothing because each cell is already flat: 64 pixels of value v
        // give (64v + 32) / 64 = v.
        ASSERT_NE(ImgKitMosaic(h, "", "", 8), 0);  // now unshared: in place, same result again
        EXPECT_EQ(ImageOf(h), mosaic);
        // The reference averages whole bytes, and a byte of a one-bit image holds eight pixels, so
        // it does not apply there.
        if (format != QImage::Format_Mono) {
            EXPECT_EQ(Bytes(mosaic), Bytes(reference::Mosaic(image, 8)));
        }
        // Holding this second copy makes the next negation run on a shared image. It must be freed
        // before the buffer address is read, or the last negation could not stay in place.
        const ImgHandle before = ImgKitCopy(h, "", "");
        ASSERT_NE(ImgKitColorReverse(h, "", ""), 0);
        EXPECT_EQ(ImageOf(before), mosaic);
        ImgKitMemFree(before);
        // constBits() reads the address without detaching; bits() could itself move a shared image
        // to a new buffer and spoil the comparison.
        const uchar* bits = imaging::Get(h)->constBits();
        ASSERT_NE(ImgKitColorReverse(h, "", ""), 0);  // unshared: the same buffer
        EXPECT_EQ(ImageOf(h), mosaic);
        EXPECT_EQ(imaging::Get(h)->constBits(), bits);
        ImgKitMemFree(h);
    }
}

TEST(ImgKitTransforms, ReverseOfAPaletteNegatesItsColours)
{
    const QImage image = Palette(10, 10);
    const ImgHandle h = imaging::Store(image);
    ASSERT_NE(ImgKitColorReverse(h, "", ""), 0);
    const QImage out = ImageOf(h);
    EXPECT_EQ(Kind(h), 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Colours are compared through the table, not as indices. Index 10, shown as (10, 245,
            // 70), must become (245, 10, 185).
            const QRgb a = image.pixel(x, y), b = out.pixel(x, y);
            ASSERT_EQ(qRgb(255 - qRed(a), 255 - qGreen(a), 255 - qBlue(a)), b);
        }
    ImgKitMemFree(h);
}

TEST(ImgKitTransforms, ClipboardImagesComeInTheLayersForms)
{
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    EXPECT_EQ(ImgKitGetFromClipBrd(nullptr), 0u);

    // A row of 33 grey bytes is padded to 36 in a QImage, so a transfer that mishandles row
    // padding would shift the pixels.
    const QImage grey = Random(33, 21, QImage::Format_Grayscale8);
    clipboard->setImage(grey);
    const ImgHandle g = ImgKitGetFromClipBrd(nullptr);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(Kind(g), 3);
    EXPECT_EQ(Bytes(ImageOf(g)), Bytes(grey));

    QImage argb(5, 5, QImage::Format_ARGB32);
    // Fully opaque, so dropping the alpha channel on the way to 24 bits loses no colour.
    argb.fill(qRgba(10, 20, 30, 255));
    clipboard->setImage(argb);
    const ImgHandle c = ImgKitGetFromClipBrd(nullptr);
    EXPECT_EQ(Kind(c), 5);
    EXPECT_EQ(ImageOf(c).pixel(2, 2), qRgb(10, 20, 30));
    clipboard->clear();
    ImgKitMemFree(g);
    ImgKitMemFree(c);
}

}  // namespace

TEST(ScopedImage, ReleasesItsHandleOnEveryWayOutAndMovesIt)
{
    const int before = imaging::LiveCount();
    const auto image = [] { return imaging::Store(QImage(4, 4, QImage::Format_Grayscale8)); };
    ImgHandle givenUp = 0;
    try {
        ScopedImage a(image());
        ScopedImage b = std::move(a);
        // Reading the moved-from owner is intended: it must be empty, or both destructors would
        // free one handle.
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        const ImgHandle first = b.get();
        b = ScopedImage(image());  // the first is released once the second is held
        EXPECT_FALSE(imaging::Get(first));
        EXPECT_EQ(imaging::LiveCount(), before + 1);
        ScopedImage c(image());
        // release() hands the duty to free over to the test, so unwinding must skip this image
        // while it still frees the one held by b.
        givenUp = c.release();
        throw std::runtime_error("a step that fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(imaging::LiveCount(), before + 1);  // only the one given up
    ImgKitMemFree(givenUp);
    EXPECT_EQ(imaging::LiveCount(), before);
}

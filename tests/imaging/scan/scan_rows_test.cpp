// The page built straight from SANE's data, piece by piece as reads deliver it, is the
// image that the whole frames give (ImageFromFrames) for every form a device sends.
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scan_rows.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <random>

namespace {

using imaging::sane::Frame;
using imaging::sane::FrameFormat;
using imaging::sane::PageAssembler;

// Fills whole lines, padding included, with random bytes, so a builder that takes padding for
// pixels gives a different image. The generator is shared by reference, so each frame gets data of
// its own.
Frame RandomFrame(int format, int depth, int width, int bpl, int lines, std::mt19937& rng)
{
    QByteArray data(qsizetype(bpl) * lines, Qt::Uninitialized);
    for (char& c : data) c = char(rng() & 0xff);
    return Frame{format, depth, bpl, width, lines, data};
}

// Feeds the frames in pieces of 1 to 40 bytes, as a device's reads may come.
QImage Assemble(const std::vector<Frame>& frames, bool heightKnown, std::mt19937& rng)
{
    PageAssembler page;
    for (const Frame& f : frames) {
        // Bytes per line come before pixels per line here, the reverse of the order in the Case
        // table below. A height of -1 means unknown: the page must then take lines without being
        // told how many will come.
        if (page.beginFrame({f.format, f.depth, f.bytesPerLine, f.pixelsPerLine, heightKnown ? f.lines : -1}) !=
            imaging::sane::Status::Good)
            return {};
        qint64 at = 0;
        while (at < f.data.size()) {
            // Asked again for every piece, because the address and the room hold only until the
            // next advance.
            const PageAssembler::Place place = page.place();
            if (!place.at) return {};
            // A piece may end inside a line or a pixel, and is cut to the room offered and to what
            // the frame still has: a 36-byte frame never gets a piece of 40.
            const qint64 n = std::min({place.room, f.data.size() - at, qint64(1 + rng() % 40)});
            std::memcpy(place.at, f.data.constData() + at, size_t(n));
            page.advance(n);
            at += n;
        }
        // Without a known height there is no total to count down from, so this is checked only
        // when the height was given.
        if (heightKnown && page.bytesLeft() != 0) return {};
        if (!page.endFrame()) return {};
    }
    return page.take();
}

TEST(ScanRows, EveryFormTheDevicesSendIsTheImageOfItsFrames)
{
    struct Case {
        const char* what;
        int format, depth, width, bpl;  // format SANE_FRAME_RED means three passes
    };
    // QImage aligns its rows to 4 bytes, which decides whether a line can serve as a row
    // unchanged. Grey of 8 pixels fills 8 bytes and matches; 7 pixels need a row of 8, one byte
    // more than the line; 13 one-bit pixels sent in 6 bytes exceed their 4-byte row.
    const Case cases[] = {
        {"one bit, lines as the image's rows", SANE_FRAME_GRAY, 1, 29, 4},
        {"one bit, packed lines", SANE_FRAME_GRAY, 1, 13, 2},
        {"one bit, lines wider than the rows", SANE_FRAME_GRAY, 1, 13, 6},
        {"grey, rows equal", SANE_FRAME_GRAY, 8, 8, 8},
        {"grey, lines shorter than the rows", SANE_FRAME_GRAY, 8, 7, 7},
        {"grey, padded lines", SANE_FRAME_GRAY, 8, 8, 11},
        {"grey, 16 bits", SANE_FRAME_GRAY, 16, 5, 10},
        {"colour, rows equal", SANE_FRAME_RGB, 8, 4, 12},
        {"colour, lines shorter than the rows", SANE_FRAME_RGB, 8, 5, 15},
        {"colour, 16 bits", SANE_FRAME_RGB, 16, 3, 18},
        {"three passes", SANE_FRAME_RED, 8, 6, 6},
        {"three passes, 16 bits", SANE_FRAME_RED, 16, 5, 10},
    };
    // The fixed seed repeats the same bytes and piece sizes on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        for (const bool heightKnown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (heightKnown ? "" : ", height unknown"));
            std::vector<Frame> frames;
            if (c.format == SANE_FRAME_RED) {
                // Green comes first on purpose: a pass must go to its channel by its format, not
                // by its place in the sequence.
                for (int format : {SANE_FRAME_GREEN, SANE_FRAME_RED, SANE_FRAME_BLUE})
                    frames.push_back(RandomFrame(format, c.depth, c.width, c.bpl, 9, rng));
            } else {
                frames.push_back(RandomFrame(c.format, c.depth, c.width, c.bpl, 9, rng));
            }
            const QImage expected = imaging::sane::ImageFromFrames(frames);
            ASSERT_FALSE(expected.isNull());
            const QImage got = Assemble(frames, heightKnown, rng);
            ASSERT_FALSE(got.isNull());
            EXPECT_EQ(got.format(), expected.format());
            EXPECT_EQ(got, expected);
            if (got.format() == QImage::Format_Mono) {
                // One-bit pixels are only indexes into this table; with its two entries swapped,
                // black and white would change places.
                EXPECT_EQ(got.colorTable(), expected.colorTable());
            }
        }
    }
}

TEST(ScanRows, FramesThatDoNotMakeAPageAreRefused)
{
    PageAssembler page;
    EXPECT_NE(page.beginFrame({SANE_FRAME_RGB, 1, 3, 8, 4}), imaging::sane::Status::Good);  // one-bit colour
    EXPECT_NE(page.beginFrame({SANE_FRAME_GRAY, 8, 4, 8, 4}),
              imaging::sane::Status::Good);  // lines shorter than the pixels
    // 16 bytes are ample for 8 pixels, so it is the depth of 12 that is refused.
    EXPECT_NE(page.beginFrame({SANE_FRAME_GRAY, 12, 16, 8, 4}), imaging::sane::Status::Good);
    // A second grey frame, a pass of another width, or two passes only.
    PageAssembler grey;
    ASSERT_EQ(grey.beginFrame({SANE_FRAME_GRAY, 8, 4, 4, 1}), imaging::sane::Status::Good);
    // Nothing is written to the place; advancing by 4 bytes completes the single line, which is
    // all endFrame needs to accept the frame.
    grey.place();
    grey.advance(4);
    ASSERT_TRUE(grey.endFrame());
    EXPECT_NE(grey.beginFrame({SANE_FRAME_GRAY, 8, 4, 4, 1}), imaging::sane::Status::Good);
    PageAssembler passes;
    ASSERT_EQ(passes.beginFrame({SANE_FRAME_RED, 8, 4, 4, 1}), imaging::sane::Status::Good);
    passes.place();
    passes.advance(4);
    ASSERT_TRUE(passes.endFrame());
    EXPECT_NE(passes.beginFrame({SANE_FRAME_GREEN, 8, 5, 5, 1}), imaging::sane::Status::Good);
    // Only the red pass has ended, since the green one was refused, so there is no image to take.
    EXPECT_TRUE(passes.take().isNull());
}

}  // namespace

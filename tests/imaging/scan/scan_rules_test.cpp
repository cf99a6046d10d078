// The rules behind a scan: mode names, resolution steps, the device chosen, and the
// conversion of SANE's frames into images.
#include "imaging/scan/sane_scanner.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstring>
#include <random>

namespace {

using imaging::sane::DeviceInfo;
using imaging::sane::Frame;
using imaging::sane::Mode;

TEST(ScanRules, ModeNamesOfDrivers)
{
    struct Case {
        QStringList offered;
        Mode mode;
        const char* expected;
    };
    const Case cases[] = {
        {{"Lineart", "Gray", "Color"}, Mode::LineArt, "Lineart"},
        {{"Binary", "Gray", "Color"}, Mode::LineArt, "Binary"},
        {{"Black & White", "True Gray", "24bit Color[Fast]"}, Mode::LineArt, "Black & White"},
        {{"Black & White", "True Gray", "24bit Color[Fast]"}, Mode::Gray, "True Gray"},
        {{"Black & White", "True Gray", "24bit Color[Fast]"}, Mode::Color, "24bit Color[Fast]"},
        {{"Halftone", "Gray", "Color"}, Mode::LineArt, ""},  // grey thresholded instead
        {{"Gray", "Color"}, Mode::LineArt, ""},
        {{"Grayscale", "Color"}, Mode::Gray, "Grayscale"},
        {{"Gray[Error Diffusion]", "Gray16", "Color"}, Mode::Gray, ""},
        {{"color", "gray"}, Mode::Color, "color"},
        {{"Color48", "Colour 24"}, Mode::Color, "Colour 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.join(u',').toStdString());
        EXPECT_EQ(imaging::sane::ChooseModeName(c.offered, c.mode), QString::fromUtf8(c.expected));
    }
}

TEST(ScanRules, ResolutionSnapsToRangeOrList)
{
    EXPECT_EQ(imaging::sane::SnapToRange(144, 50, 600, 25), 150);
    EXPECT_EQ(imaging::sane::SnapToRange(137.5, 50, 600, 25), 150);  // a tie goes up
    EXPECT_EQ(imaging::sane::SnapToRange(2000, 50, 600, 25), 600);
    EXPECT_EQ(imaging::sane::SnapToRange(10, 50, 600, 25), 50);
    EXPECT_EQ(imaging::sane::SnapToRange(590, 50, 600, 100), 550);  // 650 is past the end
    EXPECT_EQ(imaging::sane::SnapToRange(144, 1, 1200, 0), 144);
    const std::vector<double> list{0, 75, 150, 300, 600, 1200};  // 0: "auto"
    EXPECT_EQ(imaging::sane::SnapToList(144, list), 150);
    EXPECT_EQ(imaging::sane::SnapToList(225, list), 300);
    EXPECT_EQ(imaging::sane::SnapToList(10, list), 75);
    EXPECT_EQ(imaging::sane::SnapToList(5000, list), 1200);
    EXPECT_EQ(imaging::sane::SnapToList(100, {}), 0);
}

TEST(ScanRules, DeviceIsFoundByNameThenVendorAndModel)
{
    const std::vector<DeviceInfo> devices{
        {"net:host:escl", "HP", "OfficeJet", "scanner"},
        {"genesys:libusb:001:007", "Canon", "LiDE 220", "flatbed scanner"},
        {"genesys:libusb:001:009", "Canon", "LiDE 220", "flatbed scanner"},
    };
    using imaging::sane::ChooseDevice;
    EXPECT_EQ(ChooseDevice(devices, "genesys:libusb:001:009", "Canon", "LiDE 220").index, 2);
    EXPECT_EQ(ChooseDevice(devices, "genesys:libusb:003:002", "Canon", "LiDE 220").index, 1);  // replugged
    EXPECT_EQ(ChooseDevice(devices, "epson2:libusb:001:002", "Epson", "GT-S650").index, 0);     // gone
    EXPECT_EQ(ChooseDevice(devices, "", "", "").index, 0);
    EXPECT_EQ(ChooseDevice({}, "x", "y", "z").index, -1);
}

Frame MakeFrame(int format, int depth, int ppl, int bpl, int lines, QByteArray data)
{
    return Frame{format, depth, bpl, ppl, lines, std::move(data)};
}

TEST(ScanRules, FramesBecomeImages)
{
    // One bit: SANE's 1 is black; our index 0 is black. 10 pixels in 2 bytes + 1 filler.
    QImage mono = imaging::sane::ImageFromFrames(
        {MakeFrame(SANE_FRAME_GRAY, 1, 10, 3, 1, QByteArray("\xC0\x40\xFF", 3))});
    ASSERT_EQ(mono.format(), QImage::Format_Mono);
    EXPECT_EQ(mono.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(mono.pixelColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(mono.pixelColor(2, 0), QColor(Qt::white));
    EXPECT_EQ(mono.pixelColor(9, 0), QColor(Qt::black));

    // Eight-bit grey with filler bytes at the end of each line (lost pixels).
    QImage gray = imaging::sane::ImageFromFrames(
        {MakeFrame(SANE_FRAME_GRAY, 8, 2, 4, 2, QByteArray("\x01\x02\xEE\xEE\x03\x04\xEE\xEE", 8))});
    ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(gray.size(), QSize(2, 2));
    EXPECT_EQ(gray.constScanLine(1)[1], 4);

    // Sixteen-bit colour keeps the high byte of each host-order sample.
    QByteArray rgb16(6, 0);
    const uint16_t samples[3] = {0x1234, 0xABCD, 0xFF00};
    std::memcpy(rgb16.data(), samples, 6);
    QImage color = imaging::sane::ImageFromFrames({MakeFrame(SANE_FRAME_RGB, 16, 1, 6, 1, rgb16)});
    ASSERT_EQ(color.format(), QImage::Format_RGB888);
    EXPECT_EQ(color.pixel(0, 0), qRgb(0x12, 0xAB, 0xFF));

    // Three frames in the order a three-pass scanner sends them.
    QImage passes = imaging::sane::ImageFromFrames({MakeFrame(SANE_FRAME_GREEN, 8, 1, 1, 1, "\x20"),
                                                    MakeFrame(SANE_FRAME_BLUE, 8, 1, 1, 1, "\x30"),
                                                    MakeFrame(SANE_FRAME_RED, 8, 1, 1, 1, "\x10")});
    EXPECT_EQ(passes.pixel(0, 0), qRgb(0x10, 0x20, 0x30));

    // Frames that do not fit: too little data, two greens, a bad depth.
    EXPECT_TRUE(imaging::sane::ImageFromFrames({MakeFrame(SANE_FRAME_GRAY, 8, 4, 4, 2, "1234")}).isNull());
    EXPECT_TRUE(imaging::sane::ImageFromFrames({MakeFrame(SANE_FRAME_GREEN, 8, 1, 1, 1, "a"),
                                                MakeFrame(SANE_FRAME_GREEN, 8, 1, 1, 1, "b"),
                                                MakeFrame(SANE_FRAME_RED, 8, 1, 1, 1, "c")})
                    .isNull());
    EXPECT_TRUE(imaging::sane::ImageFromFrames({MakeFrame(SANE_FRAME_GRAY, 4, 2, 1, 1, "a")}).isNull());
    EXPECT_TRUE(imaging::sane::ImageFromFrames({}).isNull());
}

TEST(ScanRules, LineArtThresholdIs128)
{
    QImage gray(4, 1, QImage::Format_Grayscale8);
    const uchar values[4] = {0, 128, 129, 255};
    std::memcpy(gray.scanLine(0), values, 4);
    const QImage mono = imaging::sane::ToModeImage(gray, Mode::LineArt);
    ASSERT_EQ(mono.format(), QImage::Format_Mono);
    EXPECT_EQ(mono.pixelIndex(0, 0), 0);
    EXPECT_EQ(mono.pixelIndex(1, 0), 0);  // 128 and below are black
    EXPECT_EQ(mono.pixelIndex(2, 0), 1);
    EXPECT_EQ(mono.pixelIndex(3, 0), 1);
    // A grey-only device asked for colour gives a colour image of the same grey.
    const QImage color = imaging::sane::ToModeImage(gray, Mode::Color);
    EXPECT_EQ(color.format(), QImage::Format_RGB888);
    EXPECT_EQ(color.pixel(2, 0), qRgb(129, 129, 129));
}

// Rows of every width around the sixteen pixels taken at a time, with values on both
// sides of the threshold everywhere in the row: each pixel as the rule says.
TEST(ScanRules, LineArtThresholdOverWholeRows)
{
    std::mt19937 gen(5);
    for (int width : {1, 7, 15, 16, 17, 31, 33, 2481}) {
        QImage gray(width, 3, QImage::Format_Grayscale8);
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < width; ++x) gray.scanLine(y)[x] = uchar(126 + gen() % 5);  // 126 … 130
        const QImage mono = imaging::sane::ToModeImage(gray, Mode::LineArt);
        ASSERT_EQ(mono.format(), QImage::Format_Mono);
        int wrong = 0;
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < width; ++x) wrong += mono.pixelIndex(x, y) != (gray.scanLine(y)[x] > 128 ? 1 : 0);
        EXPECT_EQ(wrong, 0) << "width " << width;
    }
}

}  // namespace

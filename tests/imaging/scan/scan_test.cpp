// Scanning through SANE's test backend: sizes and kinds, failures and recovery, cancel,
// a busy device, the scan dialog and the scanner selection.
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/images/image_store.h"
#include "imaging/images/memory_limit.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "support/devices.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <sane/sane.h>

namespace {

constexpr double kMm = 1 / 25.4;

ScanParams Params(int kind, double leftMm, double topMm, double rightMm, double bottomMm, double dpi)
{
    ScanParams p{};
    p.Kind = int16_t(kind);
    p.Left = float(leftMm * kMm);
    p.Top = float(topMm * kMm);
    p.Right = float(rightMm * kMm);
    p.Bottom = float(bottomMm * kMm);
    p.Dpi = float(dpi);
    p.Status = -1;
    return p;
}

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString reason;
        if (!sandbox.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    }

    void TearDown() override { EXPECT_EQ(imaging::LiveCount(), liveBefore); }

    // Scans a small area and checks that a whole image arrives.
    void ExpectScanWorks()
    {
        ScanParams p = Params(1, 0, 0, 5, 4, 254);  // 10 pixels to the millimetre
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        EXPECT_EQ(p.Status, 0);
        ASSERT_NE(h, 0u);
        ImageInfo info{};
        ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
        EXPECT_EQ(info.Width, 50);
        EXPECT_EQ(info.Height, 40);
        ImgKitMemFree(h);
    }

    testing_support::SaneSandbox sandbox;
    int liveBefore = imaging::LiveCount();
};

// What the test backend returns for an A4 page at 300 dpi. Its bed is set to 300 mm
// square by scripts/sane-test-config, so the whole page fits: 210 mm → 2480 pixels and
// 297 mm → 3507 pixels (the backend truncates 3507.87).
TEST_F(ScanTest, A4At300DpiInEveryKind)
{
    struct Case {
        int kind;
        int colorKind;
        QImage::Format format;
    };
    for (const Case c : {Case{0, 0, QImage::Format_Mono}, Case{1, 3, QImage::Format_Grayscale8},
                         Case{2, 5, QImage::Format_RGB888}, Case{3, 5, QImage::Format_RGB888}}) {
        SCOPED_TRACE(c.kind);
        ScanParams p = Params(c.kind, 0, 0, 210, 297, 300);
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        ASSERT_EQ(p.Status, 0);
        ASSERT_NE(h, 0u);
        ImageInfo info{};
        ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
        EXPECT_EQ(info.Width, 2480);
        EXPECT_EQ(info.Height, 3507);
        EXPECT_EQ(info.ColorKind, c.colorKind);
        const QImage img = *imaging::Get(h);
        EXPECT_EQ(img.format(), c.format);
        if (c.kind == 0) {
            // No line-art mode on this device: grey thresholded. The grid picture has both.
            EXPECT_EQ(img.colorTable(), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
            bool black = false, white = false;
            for (int x = 0; x < img.width(); ++x) (img.pixelIndex(x, img.height() / 2) ? white : black) = true;
            EXPECT_TRUE(black && white);
        }
        ImgKitMemFree(h);
    }
}

// The backend's own default bed of 200 mm: an A4 area is clamped to it.
TEST_F(ScanTest, AreaIsClampedToTheBed)
{
    sandbox.setTestConf({{"geometry_max", "geometry_max 200.0"}});
    ScanParams p = Params(1, 0, 0, 210, 297, 300);
    const ImgHandle h = ImgKitScanEasy(nullptr, &p);
    ASSERT_EQ(p.Status, 0);
    ImageInfo info{};
    ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
    EXPECT_EQ(info.Width, 2362);  // 200 mm at 300 dpi
    EXPECT_EQ(info.Height, 2362);
    ImgKitMemFree(h);
}

// A resolution the device cannot give: the nearest it offers (50, 75, 100 … 600). The
// backend works in whole millimetres and truncates the pixel count.
TEST_F(ScanTest, ResolutionSnapsToTheDevicesSteps)
{
    sandbox.setTestConf({{"resolution_min", "resolution_min 50.0"},
                         {"resolution_max", "resolution_max 600.0"},
                         {"resolution_quant", "resolution_quant 25.0"}});
    for (const auto& [asked, used] : {std::pair{144.0, 150}, std::pair{1000.0, 600}, std::pair{10.0, 50}}) {
        SCOPED_TRACE(asked);
        ScanParams p = Params(1, 0, 0, 50, 20, asked);
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        ASSERT_EQ(p.Status, 0);
        ImageInfo info{};
        ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
        EXPECT_EQ(info.Width, int(50 * kMm * used));
        EXPECT_EQ(info.Height, int(20 * kMm * used));
        ImgKitMemFree(h);
    }
}

// Three-pass colour (three frames) and a hand scanner (no height known beforehand).
TEST_F(ScanTest, MultiFrameAndUnknownHeight)
{
    imaging::sane::SetOptionOverrides({{"three-pass", "true"}});
    ScanParams p = Params(2, 0, 0, 10, 20, 254);
    ImgHandle h = ImgKitScanEasy(nullptr, &p);
    ASSERT_EQ(p.Status, 0);
    EXPECT_EQ(imaging::Get(h)->size(), QSize(100, 200));
    EXPECT_EQ(imaging::Get(h)->format(), QImage::Format_RGB888);
    ImgKitMemFree(h);

    imaging::sane::SetOptionOverrides({{"three-pass", "false"}, {"hand-scanner", "true"}});
    p = Params(1, 0, 0, 10, 20, 254);
    h = ImgKitScanEasy(nullptr, &p);
    ASSERT_EQ(p.Status, 0);
    EXPECT_GT(imaging::Get(h)->height(), 0);
    EXPECT_EQ(imaging::Get(h)->width(), 1100);  // a hand scanner is 11 cm wide
    ImgKitMemFree(h);
}

// SANE's pnm backend "scans" a PNM file of a page: a device with no mode, no area and a
// list of resolutions. The page arrives whole, in the form of each kind.
TEST_F(ScanTest, PnmDeviceGivesThePage)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.ppm"));
    QImage src(200, 100, QImage::Format_RGB888);
    src.fill(QColor(200, 150, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x) src.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(src.save(page, "PPM"));
    imaging::ScannerConfig c;
    c.device.name = QStringLiteral("pnm:0");
    imaging::SaveScannerConfig(c);
    imaging::sane::SetOptionOverrides({{"filename", page}});
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        ScanParams p = Params(kind, 0, 0, 100, 100, 290);
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        ASSERT_EQ(p.Status, 0);
        const QImage img = *imaging::Get(h);
        EXPECT_EQ(img.size(), QSize(200, 100));
        EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black));
        const int g = qGray(200, 150, 100);
        const QColor expected[3] = {QColor(Qt::white), QColor(g, g, g), QColor(200, 150, 100)};
        EXPECT_EQ(img.pixelColor(150, 50), expected[kind]);
        ImgKitMemFree(h);
    }
}

// The scanner process writes a page into memory it shares with the program and takes the
// memory of a page the program let go of for the next: a page held is never written
// over, and a page in reused memory is the new page whole.
TEST_F(ScanTest, APageHeldIsNeverWrittenOverByTheNext)
{
    QTemporaryDir dir;
    imaging::ScannerConfig c;
    c.device.name = QStringLiteral("pnm:0");
    imaging::SaveScannerConfig(c);
    auto scanOf = [&](const QColor& colour) {
        const QString page = dir.filePath(colour.name().mid(1) + QStringLiteral(".ppm"));
        QImage src(200, 100, QImage::Format_RGB888);
        src.fill(colour);
        EXPECT_TRUE(src.save(page, "PPM"));
        imaging::sane::SetOptionOverrides({{"filename", page}});
        ScanParams p = Params(2, 0, 0, 100, 100, 290);
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        EXPECT_EQ(p.Status, 0);
        return h;
    };
    auto colourOf = [](ImgHandle h) {
        const std::optional<QImage> img = imaging::Get(h);
        return img ? img->pixelColor(199, 99) : QColor();
    };
    const QColor red(200, 10, 10), green(10, 200, 10), blue(10, 10, 200), grey(90, 90, 90);
    const ImgHandle first = scanOf(red);
    const ImgHandle second = scanOf(green);
    EXPECT_EQ(colourOf(first), red);
    EXPECT_EQ(colourOf(second), green);
    ImgKitMemFree(first);
    const ImgHandle third = scanOf(blue);  // in the first page's memory, once let go of
    const ImgHandle fourth = scanOf(grey);
    EXPECT_EQ(colourOf(second), green);
    EXPECT_EQ(colourOf(third), blue);
    EXPECT_EQ(colourOf(fourth), grey);
    for (ImgHandle h : {second, third, fourth}) ImgKitMemFree(h);
}

class ReadFailureTest : public ScanTest, public ::testing::WithParamInterface<const char*> {};

// Every failing status of sane_read: no image, Status ≠ 0; the device is closed, and the
// next scan (which opens it again) works.
TEST_P(ReadFailureTest, FailsAndTheNextScanWorks)
{
    imaging::sane::SetOptionOverrides({{"read-return-value", QString::fromLatin1(GetParam())}});
    ScanParams p = Params(2, 0, 0, 25.4, 25.4, 50);
    EXPECT_EQ(ImgKitScanEasy(nullptr, &p), 0u);
    EXPECT_NE(p.Status, 0);
    // The test backend keeps option values while the process runs: back to normal reads.
    imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}});
    ExpectScanWorks();
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReadFailureTest,
                         ::testing::Values("SANE_STATUS_UNSUPPORTED", "SANE_STATUS_CANCELLED",
                                           "SANE_STATUS_INVAL", "SANE_STATUS_EOF", "SANE_STATUS_JAMMED",
                                           "SANE_STATUS_NO_DOCS", "SANE_STATUS_COVER_OPEN",
                                           "SANE_STATUS_IO_ERROR", "SANE_STATUS_NO_MEM",
                                           "SANE_STATUS_ACCESS_DENIED"));

// A device that stays busy is tried a bounded number of times, then the scan fails.
TEST_F(ScanTest, BusyDeviceIsRetriedThenFails)
{
    imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_DEVICE_BUSY"}});
    imaging::sane::ScanRequest r;
    r.mode = imaging::sane::Mode::Gray;
    r.dpi = 50;
    r.areaInches = QRectF(0, 0, 1, 1);
    imaging::sane::ScanProgress progress;
    const auto result = imaging::sane::Scan(r, progress);
    EXPECT_EQ(result.status, imaging::sane::Status::DeviceBusy);
    EXPECT_EQ(result.attempts, imaging::sane::kBusyAttempts);
    EXPECT_TRUE(result.image.isNull());
    imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}});
    ExpectScanWorks();
}

// The cancel button of the progress window stops a slow scan; the next scan works.
TEST_F(ScanTest, CancelDuringASlowScan)
{
    imaging::sane::SetOptionOverrides({{"read-limit", "true"}, {"read-limit-size", "4096"},
                                       {"read-delay", "true"}, {"read-delay-duration", "100000"}});
    {
        testing_support::CancelWhenShown cancel;
        ScanParams p = Params(1, 0, 0, 210, 297, 300);
        const ImgHandle h = ImgKitScanEasy(nullptr, &p);
        EXPECT_TRUE(cancel.clicked);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(p.Status, SANE_STATUS_CANCELLED);
        EXPECT_EQ(cancel.title, QStringLiteral("スキャン中"));
        EXPECT_EQ(cancel.message, QStringLiteral("原稿を読み込んでいます…"));
    }
    imaging::sane::SetOptionOverrides({{"read-delay", "false"}, {"read-limit", "false"}});
    ExpectScanWorks();
}

TEST_F(ScanTest, RefusesWhatNoDeviceOrLimitAllows)
{
    // Beyond the largest image (a quarter of the memory, here 75 MiB of 300): A4 in
    // colour at 600 dpi, refused before it is read, with a message that says so.
    imaging::SetUsableMemoryForTests(qint64(300) << 20);
    ScanParams p = Params(2, 0, 0, 210, 297, 600);
    {
        testing_support::PrompterScope prompter;
        EXPECT_EQ(ImgKitScanEasy(nullptr, &p), 0u);
        EXPECT_EQ(prompter.script().messages.size(), 1u);
    }
    EXPECT_EQ(p.Status, kScanStatusTooLarge);
    imaging::SetUsableMemoryForTests(0);
    // An empty area, an unknown kind.
    p = Params(1, 10, 10, 10, 20, 100);
    EXPECT_EQ(ImgKitScanEasy(nullptr, &p), 0u);
    EXPECT_NE(p.Status, 0);
    p = Params(7, 0, 0, 20, 20, 100);
    EXPECT_EQ(ImgKitScanEasy(nullptr, &p), 0u);
    EXPECT_NE(p.Status, 0);
    EXPECT_EQ(ImgKitScanEasy(nullptr, nullptr), 0u);

    // The scanner unplugged: SANE finds nothing. Plugged in again, it works.
    sandbox.setDllConf(QString());
    p = Params(1, 0, 0, 25.4, 25.4, 50);
    EXPECT_EQ(ImgKitScanEasy(nullptr, &p), 0u);
    EXPECT_EQ(p.Status, kScanStatusNoDevice);
    {
        testing_support::PrompterScope prompter;
        EXPECT_EQ(ImgKitScanSelect(nullptr), 0);
        EXPECT_EQ(prompter.script().messageTexts(), QStringList{QStringLiteral("スキャナが見つかりません。")});
    }
    sandbox.setDllConf(QStringLiteral("pnm\ntest\n"));
    ExpectScanWorks();
}

// The scan dialog, accepted with an area, a mode and a resolution: the image of that area,
// and the area the device used written back in inches.
TEST_F(ScanTest, ScanDialogWritesTheAreaBack)
{
    testing_support::PrompterScope prompter;
    QImage preview;
    QRectF bed;
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::ScanDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        preview = dialog->previewImage();
        bed = dialog->bedInches();
        dialog->setSelectionInches(QRectF(1, 1, 3, 4));
        dialog->setMode(1);
        dialog->setDpi(100);
        return int(QDialog::Accepted);
    };
    ScanParams p{};
    const ImgHandle h = ImgKitScan(nullptr, &p);
    ASSERT_EQ(p.Status, 0);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(preview.isNull());
    EXPECT_NEAR(bed.width(), 300 * kMm, 0.01);
    // The backend works in whole millimetres: 25.4 mm becomes 25 mm.
    EXPECT_NEAR(p.Left, 1, 0.04);
    EXPECT_NEAR(p.Top, 1, 0.04);
    EXPECT_NEAR(p.Right, 4, 0.04);
    EXPECT_NEAR(p.Bottom, 5, 0.04);
    EXPECT_FLOAT_EQ(p.Dpi, 100);
    ImageInfo info{};
    ASSERT_EQ(ImgKitImageInfo(h, &info), 1);
    EXPECT_EQ(info.ColorKind, 3);
    EXPECT_NEAR(info.Width, (p.Right - p.Left) * 100, 1.5);
    EXPECT_NEAR(info.Height, (p.Bottom - p.Top) * 100, 1.5);
    ImgKitMemFree(h);
    // The dialog's choices are offered again next time.
    EXPECT_EQ(imaging::LoadScannerConfig().dialogMode, 1);
    EXPECT_EQ(imaging::LoadScannerConfig().dialogDpi, 100);

    prompter.script().onModal = [](QDialog*) { return int(QDialog::Rejected); };
    ScanParams q{};
    EXPECT_EQ(ImgKitScan(nullptr, &q), 0u);
    EXPECT_NE(q.Status, 0);
    EXPECT_EQ(q.Right, 0.0f);
}

// The scanner chosen in the list is remembered in the layer's own file; a device found
// again under another name by its maker and model is remembered by the new name.
TEST_F(ScanTest, DeviceSelectionIsRemembered)
{
    testing_support::PrompterScope prompter;
    QStringList names;
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->selectedIndex(), 0);  // nothing chosen yet: the first device
        EXPECT_EQ(dialog->count(), 4);
        dialog->setSelectedIndex(1);
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(ImgKitScanSelect(nullptr), 1);
    const imaging::ScannerConfig c = imaging::LoadScannerConfig();
    EXPECT_EQ(c.device.name, QStringLiteral("test:1"));
    EXPECT_TRUE(imaging::ScannerConfigPath().endsWith(QStringLiteral("mirabo/scanner.conf")));

    // Offered again as the current choice; cancelling changes nothing.
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        EXPECT_EQ(dialog ? dialog->selectedIndex() : -1, 1);
        if (dialog) dialog->setSelectedIndex(0);
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ImgKitScanSelect(nullptr), 0);
    EXPECT_EQ(imaging::LoadScannerConfig().device.name, QStringLiteral("test:1"));

    imaging::sane::ScanRequest r;
    r.device = imaging::LoadScannerConfig().device;
    r.mode = imaging::sane::Mode::Gray;
    r.dpi = 50;
    r.areaInches = QRectF(0, 0, 1, 1);
    imaging::sane::ScanProgress progress;
    EXPECT_EQ(imaging::sane::Scan(r, progress).device.name, QStringLiteral("test:1"));

    // Its name changed (another USB port): found by maker and model, remembered anew.
    imaging::ScannerConfig moved = c;
    moved.device.name = QStringLiteral("test:9");
    imaging::SaveScannerConfig(moved);
    ExpectScanWorks();
    EXPECT_EQ(imaging::LoadScannerConfig().device.name, QStringLiteral("test:0"));
}

}  // namespace

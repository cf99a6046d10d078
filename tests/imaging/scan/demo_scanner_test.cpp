// The demonstration scanner of `make run`: the pnm device scans the project's sample page,
// a light page (mostly white, with text, a grey wedge and a photo), not a dark pattern.
#include "support/devices.h"

#include "imaging/scan/demo_scanner.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

TEST(DemoScanner, ScansALightSamplePage)
{
    testing_support::SaneSandbox sane;
    QString reason;
    if (!sane.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    const QString root = QStringLiteral(MIRABO_SOURCE_DIR);
    QTemporaryDir dir;
    // The page as `make run` renders it.
    QProcess p;
    p.start(QStringLiteral("sh"), {root + QStringLiteral("/scripts/sane-run-config"), dir.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString page = dir.filePath(QStringLiteral("demo_page.ppm"));
    const QString svg = root + QStringLiteral("/data/sane/demo_page.svg");
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QStringLiteral("MIRABO_DEMO_PAGE='") + page)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("MIRABO_DEMO_PAGE_SVG='") + svg)) << said.toStdString();
    {
        testing_support::ScopedEnv demo("MIRABO_DEMO_PAGE", page.toLocal8Bit());
        testing_support::ScopedEnv demoSvg("MIRABO_DEMO_PAGE_SVG", svg.toLocal8Bit());
        imaging::UseDemoScannerPage();  // renders the page
    }
    ASSERT_GT(QFileInfo(page).size(), 0);
    imaging::ScannerConfig c;
    c.device.name = QStringLiteral("pnm:0");
    ASSERT_TRUE(imaging::SaveScannerConfig(c));
    ScanParams params{2, 0, 0, 0, 8.27f, 11.69f, 150, -1};
    const ImgHandle h = ImgKitScanEasy(nullptr, &params);
    imaging::sane::SetOptionOverrides({});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(params.Status, 0);
    const QImage img = imaging::Get(h)->convertToFormat(QImage::Format_Grayscale8);
    ImgKitMemFree(h);
    EXPECT_NEAR(img.width(), 1240, 2);  // A4 at 150 dpi
    EXPECT_NEAR(img.height(), 1754, 2);
    qint64 sum = 0, dark = 0, mid = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int v = img.constScanLine(y)[x];
            sum += v;
            dark += v < 64;
            mid += v >= 96 && v < 160;
        }
    const double n = double(img.width()) * img.height();
    EXPECT_GT(sum / n / 255, 0.8) << "the page prints dark";     // mostly white
    EXPECT_GT(dark / n, 0.01) << "no text on the page";           // text and the wedge's end
    EXPECT_GT(mid / n, 0.005) << "no grey wedge or photo";
}

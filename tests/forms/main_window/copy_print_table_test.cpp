// Copies printed end to end and read back from the PDF queue: one row for each copy kind,
// zoom mode, sheet and scanner that takes a path of its own through the scan, the density,
// the reshape of a free zoom, the placement on the sheet and the encoding. A mostly white
// page prints mostly white (not as its negative), at the size the copy state asks for, on a
// sheet turned when that size is wider than the sheet allows upright.
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "logic/print_plan.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

namespace {

enum class Scanner { Test, PnmGrey, PnmColour };
enum class Copy {
    BlackWhite,          // 白黒 at the standard density: a one-bit scan
    BlackWhiteAdjusted,  // 白黒 away from it: a grey scan thresholded by the density
    Reduced,             // 減色
    Colour,              // カラー
    Manual,              // 手動, black and white in the scan dialog
};

struct Zoom {
    int mode = 4;              // a fixed ratio 1..7, or 8 for the free zoom
    bool centimetres = false;  // the free zoom: in cm, else in percent
    bool aspectFixed = true;
    QString vertical, horizontal;  // the free zoom's percentages or centimetres
};

struct Row {
    const char* what;
    Scanner scanner;
    Copy copy;
    Zoom zoom;
    bool wideRead;  // a free read size of 20 × 10 cm, else A4
    bool turned;    // the sheet is expected to turn
};

Zoom Fixed(int mode) { return Zoom{mode, false, true, {}, {}}; }
Zoom Percent(bool fixed, const char* v, const char* h) { return Zoom{8, false, fixed, v, h}; }
Zoom Cm(bool fixed, const char* v, const char* h) { return Zoom{8, true, fixed, v, h}; }

const Row kRows[] = {
    // Every scanner and copy kind at 100 % on an upright sheet.
    {"test_bw", Scanner::Test, Copy::BlackWhite, Fixed(4), false, false},
    {"test_reduced", Scanner::Test, Copy::Reduced, Fixed(4), false, false},
    {"test_colour", Scanner::Test, Copy::Colour, Fixed(4), false, false},
    {"test_manual", Scanner::Test, Copy::Manual, Fixed(4), false, false},
    {"grey_bw", Scanner::PnmGrey, Copy::BlackWhite, Fixed(4), false, false},
    {"grey_bw_adjusted", Scanner::PnmGrey, Copy::BlackWhiteAdjusted, Fixed(4), false, false},
    {"grey_reduced", Scanner::PnmGrey, Copy::Reduced, Fixed(4), false, false},
    {"grey_colour", Scanner::PnmGrey, Copy::Colour, Fixed(4), false, false},
    {"colour_bw", Scanner::PnmColour, Copy::BlackWhite, Fixed(4), false, false},
    {"colour_reduced", Scanner::PnmColour, Copy::Reduced, Fixed(4), false, false},
    {"colour_colour", Scanner::PnmColour, Copy::Colour, Fixed(4), false, false},
    // Each fixed ratio (a one-bit page, placed unchanged), and one on a wide read that turns.
    {"ratio_210", Scanner::PnmGrey, Copy::BlackWhite, Fixed(1), false, false},
    {"ratio_180", Scanner::PnmGrey, Copy::BlackWhite, Fixed(2), false, false},
    {"ratio_115", Scanner::PnmGrey, Copy::BlackWhite, Fixed(3), false, false},
    {"ratio_87", Scanner::PnmGrey, Copy::BlackWhite, Fixed(5), false, false},
    {"ratio_48", Scanner::PnmGrey, Copy::BlackWhite, Fixed(6), false, false},
    {"ratio_55", Scanner::PnmGrey, Copy::BlackWhite, Fixed(7), false, false},
    {"ratio_115_wide", Scanner::PnmGrey, Copy::BlackWhite, Fixed(3), true, true},
    // The free zoom in percent: the aspect kept places the page, not kept reshapes it.
    {"percent_kept", Scanner::PnmGrey, Copy::BlackWhite, Percent(true, "120", "120"), false, false},
    {"percent_kept_wide", Scanner::PnmGrey, Copy::BlackWhite, Percent(true, "130", "130"), true, true},
    {"percent_free_bw", Scanner::PnmGrey, Copy::BlackWhite, Percent(false, "80", "60"), false, false},
    {"percent_free_bw_turned", Scanner::PnmGrey, Copy::BlackWhite, Percent(false, "50", "150"), false, true},
    {"percent_free_test_bw_turned", Scanner::Test, Copy::BlackWhite, Percent(false, "50", "150"), false, true},
    {"percent_free_reduced_turned", Scanner::PnmGrey, Copy::Reduced, Percent(false, "50", "150"), false, true},
    {"percent_free_colour_turned", Scanner::PnmColour, Copy::Colour, Percent(false, "50", "150"), false, true},
    // The free zoom in centimetres: kept places the page into the size, not kept reshapes.
    {"cm_kept", Scanner::PnmGrey, Copy::BlackWhite, Cm(true, "21", "15"), false, false},
    {"cm_kept_turned", Scanner::PnmGrey, Copy::BlackWhite, Cm(true, "13", "26"), true, true},
    {"cm_free_bw", Scanner::PnmGrey, Copy::BlackWhite, Cm(false, "21", "15"), false, false},
    {"cm_free_grey_bw_turned", Scanner::PnmGrey, Copy::BlackWhite, Cm(false, "18", "26"), false, true},
    {"cm_free_test_bw_turned", Scanner::Test, Copy::BlackWhite, Cm(false, "18", "26"), false, true},
    {"cm_free_adjusted_turned", Scanner::PnmGrey, Copy::BlackWhiteAdjusted, Cm(false, "18", "26"), false, true},
    {"cm_free_colour_bw_turned", Scanner::PnmColour, Copy::BlackWhite, Cm(false, "18", "26"), false, true},
    {"cm_free_reduced_turned", Scanner::PnmGrey, Copy::Reduced, Cm(false, "18", "26"), false, true},
    {"cm_free_colour_turned", Scanner::PnmColour, Copy::Colour, Cm(false, "18", "26"), false, true},
    {"cm_free_manual_turned", Scanner::Test, Copy::Manual, Cm(false, "18", "26"), false, true},
};

// A page as a document scanned: white with a thin black frame (2 mm at 50 dpi).
QImage FramedPage(QImage::Format format)
{
    QImage page(413, 585, format);
    page.fill(Qt::white);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (x < 4 || y < 4 || x >= page.width() - 4 || y >= page.height() - 4) page.setPixel(x, y, 0);
    return page;
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

class CopyPrintTable : public testing_support::DeviceAppFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        DeviceAppFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(dir.isValid());
    }
    void chooseScanner(Scanner s)
    {
        if (s == Scanner::Test) {
            imaging::sane::SetOptionOverrides({{"test-picture", "Solid white"}});
            return;
        }
        const bool grey = s == Scanner::PnmGrey;
        const QString file = dir.filePath(grey ? QStringLiteral("page.pgm") : QStringLiteral("page.ppm"));
        QImage page = FramedPage(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (!grey)  // a faint tint, so that the colour file is a colour page
            for (int y = 10; y < 20; ++y)
                for (int x = 10; x < 400; ++x) page.setPixel(x, y, qRgb(255, 230, 200));
        ASSERT_TRUE(page.save(file, grey ? "PGM" : "PPM"));
        imaging::ScannerConfig c;
        c.device.name = QStringLiteral("pnm:0");
        imaging::SaveScannerConfig(c);
        imaging::sane::SetOptionOverrides({{"filename", file}});
    }

    void setZoom(const Row& r)
    {
        if (r.wideRead) {
            frmMain->ReadSizeMode = 4;
            frmMain->FreeWidthCm = 20;
            frmMain->FreeHeightCm = 10;
            frmMain->ApplyReadSize();
        }
        const Zoom& z = r.zoom;
        frmMain->ZoomMode = z.mode;
        if (z.mode == 8) {
            auto* fs = FSizeDialog->ui.get();
            frmMain->ZoomAspectFixed = z.aspectFixed;
            frmMain->ShowFreeZoomSwitches(true);
            if (z.centimetres) {
                ui::setText(fs->Edit9, z.vertical);
                ui::setText(fs->Edit10, z.horizontal);
                ui::setChecked(frmMain->ui->CheckBox1, false);
                ui::setChecked(frmMain->ui->CheckBox2, true);
            } else {
                frmMain->ZoomVPct = app::StrToFloat(z.vertical);
                frmMain->ZoomHPct = app::StrToFloat(z.horizontal);
                ui::setChecked(frmMain->ui->CheckBox2, false);
                ui::setChecked(frmMain->ui->CheckBox1, true);
            }
        } else {
            frmMain->ZoomVPct = app::FindZoom(z.mode)->percent;
        }
        frmMain->DerivePrintSize();
    }

    void copy(Copy kind)
    {
        switch (kind) {
        case Copy::BlackWhite: frmMain->CopyStartClick(frmMain->ui->CopyStart); break;
        case Copy::BlackWhiteAdjusted:
            frmMain->ui->TrackBar1->setValue(2);
            frmMain->CopyStartClick(frmMain->ui->CopyStart);
            break;
        case Copy::Reduced: frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1); break;
        case Copy::Colour: frmMain->BitBtn2Click(frmMain->ui->BitBtn2); break;
        case Copy::Manual:
            prompter->modalScripts.push_back([](QDialog* d) {
                auto* dialog = dynamic_cast<imaging::ScanDialog*>(d);
                ASSERT_NE(dialog, nullptr);
                dialog->setSelectionInches(QRectF(0, 0, 8.27, 11.69));
                dialog->setMode(0);
                dialog->setDpi(50);
                dialog->accept();
            });
            frmMain->BitBtn4Click(frmMain->ui->BitBtn4);
            break;
        }
    }

    QTemporaryDir dir;
};

TEST_P(CopyPrintTable, PrintsThePageUprightInTone)
{
    const Row& r = GetParam();
    chooseScanner(r.scanner);
    setZoom(r);
    double w = 0, h = 0;
    ASSERT_TRUE(printed([&] { copy(r.copy); }, &w, &h)) << prompter->messageTexts().join('|').toStdString();
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join('|').toStdString();

    // The size the copy state asks for: the rectangle, reshaped for a free zoom in percent.
    const copy::PrintInputs in = frmMain->CurrentPrintInputs();
    PrintRect rect = copy::BasePrintRect(in);
    if (copy::NeedsReshape(in)) {
        ImageInfo info{};
        ImgKitImageInfo(frmMain->WorkImage, &info);
        copy::ReshapeFor(in, info.Width, info.Height, rect);
    }
    // Read back at the image's resolution in whole pixels per inch: within 2 %.
    EXPECT_NEAR(w, rect.Width / 100.0, rect.Width / 100.0 * 0.02) << "height " << h << " of " << rect.Height / 100.0;
    EXPECT_NEAR(h, rect.Height / 100.0, rect.Height / 100.0 * 0.02) << "width " << w << " of " << rect.Width / 100.0;

    // The queue lays a turned page onto its upright sheet turned: the frame of a framed page
    // (or a negative's whole image) then stands with its long side down the sheet.
    constexpr int dpi = 50;
    const QImage render = testing_support::RenderPdf(pdfOut, dpi);
    ASSERT_FALSE(render.isNull());
    const double cm = 2.54 / dpi;
    const QRect box = testing_support::DarkBox(render);
    const double wantW = rect.Width / 100.0, wantH = rect.Height / 100.0;
    const bool fits = std::max(wantW, wantH) <= 29.7 && std::min(wantW, wantH) <= 21.0;
    if (r.scanner != Scanner::Test && fits) {
        EXPECT_NEAR(box.width() * cm, r.turned ? wantH : wantW, 0.3);
        EXPECT_NEAR(box.height() * cm, r.turned ? wantW : wantH, 0.3);
    }

    // The tone: the mean grey of the middle of the printed image, a square of half its short
    // side, where the page is white.
    const int side = std::min({render.width(), render.height(), int(std::min(w, h) / cm)}) / 2;
    const QRect middle((render.width() - side) / 2, (render.height() - side) / 2, side, side);
    qint64 sum = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) sum += render.constScanLine(y)[x];
    const double mean = double(sum) / (qint64(side) * side);
    EXPECT_GT(mean, 200) << "the page printed dark: a negative";
}

// The same page on the driverless queue, as the raster the IPP printer received: the free
// size in centimetres without the aspect, one-bit, on the turned sheet, mostly white with
// its frame at 26 × 18 cm.
TEST_F(CopyPrintTable, TheDriverlessQueueGetsThePageInTone)
{
    const QString queue = qEnvironmentVariable("MIRABO_TEST_IPP_QUEUE");
    const QString spool = qEnvironmentVariable("MIRABO_TEST_IPP_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no IPP printer: run under scripts/test";
    imaging::PrinterConfig c;
    c.printer = queue;
    ASSERT_TRUE(imaging::SavePrinterConfig(c));
    imaging::printing::ForgetPrinters();
    chooseScanner(Scanner::PnmGrey);
    setZoom(Row{"ipp", Scanner::PnmGrey, Copy::BlackWhite, Cm(false, "18", "26"), false, true});
    const QStringList before = testing_support::SpoolFiles(spool);
    copy(Copy::BlackWhite);
    const QString file = testing_support::WaitForSpoolFile(spool, before, 60000);
    ASSERT_FALSE(file.isEmpty()) << "the printer received no job";
    const auto pages = testing_support::ReadPwgRaster(file);
    ASSERT_EQ(pages.size(), 1u);
    const QRectF box = pages[0].darkBoxMm;
    EXPECT_NEAR(std::max(box.width(), box.height()), 260, 1.5);
    EXPECT_NEAR(std::min(box.width(), box.height()), 180, 1.5);
    EXPECT_LT(pages[0].darkShare, 0.1) << "the page printed dark: a negative";
    imaging::printing::WaitForFollowUps(30000);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join('|').toStdString();
    imaging::printing::ForgetPrinters();
}

INSTANTIATE_TEST_SUITE_P(Rows, CopyPrintTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace

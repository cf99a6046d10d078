// The copy path on real parts: SANE's virtual scanners and the private CUPS queue, both set
// up by scripts/bench-copy (eval "$(scripts/sane-test-config DIR)" and private-cups).
//
//   mirabo_copy_bench [ROUNDS]   time of a black-and-white and a colour A4 copy at 300 dpi
//                                of a text-and-photo page (SANE's pnm device "scans" it),
//                                the density slider at 2 so that the adjustment is part of
//                                it: the scan alone, SANE's scanimage reading the same page
//                                with the same settings into a file (and its start alone),
//                                the whole copy, and the program's share (from the data
//                                having arrived to the job handed to CUPS), interleaved in
//                                rounds, medians and spread
//   mirabo_copy_bench --page FILE [DPI]  writes the text-and-photo page to FILE (300 dpi
//                                unless DPI says otherwise), to look at
//   mirabo_copy_bench --peak600 PAGE
//                                peak memory of three colour A4 copies at 600 dpi one
//                                after another in one process: PAGE is a picture of SANE's
//                                test scanner ("Grid", "Color pattern") or "photo" (the
//                                text-and-photo page on the pnm device); rows of a Markdown
//                                table (--peak-header prints its header)
//   mirabo_copy_bench --size A4|A3 DPI
//                                one colour copy of that size on SANE's test scanner: its
//                                time and the peak memory of the whole process, as a row
//                                of a Markdown table (--size-header prints its header)
#include "devices/bench_app.h"
#include "devices/text_page.h"
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print/pdf_writer.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "report.h"
#include "ui_frmmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::Ms;

// The time of a scan alone; -1 when it fails or the page is not of the width expected.
double ScanAloneMs(int16_t kind, int dpi, int width)
{
    ScanParams p{};
    p.Kind = kind;
    p.Dpi = float(dpi);
    p.Right = 8.27f;
    p.Bottom = 11.69f;
    const auto t0 = Clock::now();
    const ImgHandle h = ImgKitScanEasy(frmMain, &p);
    const double ms = Ms(Clock::now() - t0);
    ImageInfo info{};
    const bool ok = p.Status == 0 && ImgKitImageInfo(h, &info) && info.Width == width;
    ImgKitMemFree(h);
    return ok ? ms : -1;
}

struct Figures {
    std::vector<double> scan, copy, share, scanimage, scanimageStart, ratio;
};

// SANE's own front end reading the same page from the same device into a file, process
// start included, as a user would run it; with `scan` false, only its start: the device
// opened and its options set (--dont-scan).
double ScanimageMs(const QString& page, bool grey, const QString& out, bool scan = true)
{
    // The file of the run before is removed first: truncating tens of megabytes under
    // the clock would count as scanimage's own time.
    QFile::remove(out);
    QProcess p;
    p.setStandardOutputFile(out);
    QStringList args{QStringLiteral("-d"), QStringLiteral("pnm:0"), QStringLiteral("--filename"), page,
                     QStringLiteral("--resolution"), QStringLiteral("300"), QStringLiteral("--format=pnm")};
    if (grey) args << QStringLiteral("--grayify=yes");
    if (!scan) args << QStringLiteral("--dont-scan");
    const auto t0 = Clock::now();
    p.start(QStringLiteral("scanimage"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return Ms(Clock::now() - t0);
}

// The peak resident memory of three colour A4 copies at 600 dpi one after another in the
// real program, each from the peak reset just before it: the first, and the second and
// third, which scan while the image of the copy before is held (a failed scan keeps it).
// `page` is a picture of SANE's test scanner ("Grid" compresses to a small JPEG, "Color
// pattern" to a large one) or "photo", the text-and-photo page at 600 dpi on the pnm
// device, drawn by a process of its own so that its drawing leaves nothing in this one.
// Rows of a Markdown table (--peak-header prints the header).
int PeakOfCopies(const bench::WindowsOnDevices& windows, const char* page)
{
    const bool photo = std::strcmp(page, "photo") == 0;
    if (photo) {
        const QString file = windows.filePath(QStringLiteral("page600.ppm"));
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--page"), file, QStringLiteral("600")}) != 0)
            return 1;
        imaging::ScannerConfig config;
        config.device.name = QStringLiteral("pnm:0");
        imaging::SaveScannerConfig(config);
        imaging::sane::SetOptionOverrides(
            {{QStringLiteral("filename"), file}, {QStringLiteral("grayify"), QStringLiteral("false")}});
    } else {
        imaging::sane::SetOptionOverrides({{QStringLiteral("test-picture"), QString::fromUtf8(page)}});
    }
    frmMain->Color_Dpi = 600;
    frmMain->ui->TrackBar1->setValue(0);
    struct Row {
        double idle, high, scanner;
    };
    std::vector<Row> rows;
    const double first = bench::StatusMiB("VmRSS:");
    for (int copy = 1; copy <= 3; ++copy) {
        bench::WaitForJobsDone(120000);
        const double idle = bench::StatusMiB("VmRSS:");
        bench::ResetPeak();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        rows.push_back({idle, bench::StatusMiB("VmHWM:"), bench::StatusMiB("VmHWM:", bench::ScannerPid())});
    }
    ImageInfo info{};
    const auto img = imaging::Get(frmMain->ScanImage);
    if (!img || !ImgKitImageInfo(frmMain->ScanImage, &info) || info.Width < 4900) {
        std::printf("| %s | failed | | | | | | | | | |\n", page);
        return 1;
    }
    const double pageMiB = double(info.Width) * info.Height * 3 / (1 << 20);
    // The page's PDF as the print makes it (its JPEG and a few hundred bytes around it).
    qint64 pdfBytes = 0;
    imaging::pdf::Writer pdf([&pdfBytes](QByteArray part) { pdfBytes += part.size(); });
    pdf.addPage(QSizeF(595.276, 841.89), *img, QRectF(0, 0, 595.276, 841.89));
    pdf.finish();
    const double jpegMB = double(pdfBytes) / 1e6;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("| %s | %.1f | %zu | %.0f | %.0f | %.2f | %.0f | %.2f | %.0f | %.2f |\n",
                    photo ? "text and photo (pnm)" : page, jpegMB, i + 1, r.idle, r.high, r.high / pageMiB,
                    r.high - first, (r.high - first) / pageMiB, r.scanner, r.scanner / pageMiB);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::WindowsOnDevices windows(argc, argv);
    const bool peak = argc > 1 && std::strcmp(argv[1], "--peak600") == 0;
    if (argc > 2 && std::strcmp(argv[1], "--page") == 0)
        return bench::TextAndPhotoPage(argc > 3 ? std::atoi(argv[3]) : 300).save(QString::fromLocal8Bit(argv[2])) ? 0
                                                                                                                  : 1;
    if (argc > 1 && std::strcmp(argv[1], "--peak-header") == 0) {
        std::printf("Colour A4 copies at 600 dpi (a page of %.0f MiB), three one after another in one process of the "
                    "real program, the density slider at 標準: the page's PDF as printed (its JPEG and a few hundred "
                    "bytes), the resident memory "
                    "before each copy and its peak during it (whole process), and the peak above the idle program "
                    "before the first copy. The first copy holds its page and what is in flight; the second and "
                    "third hold the image of the copy before until the new page is whole. The scanner process "
                    "writes each page into shared memory that the program maps as its image, and keeps that memory "
                    "for the next page of that size: its own peak during each copy is the last pair of columns; a "
                    "page both map counts in both.\n\n",
                    4961.0 * 7016 * 3 / (1 << 20));
        std::printf("| page | its PDF MB | copy | before MiB | peak MiB | pages | above the idle program MiB | pages | "
                    "scanner process peak MiB | pages |\n"
                    "|---|---|---|---|---|---|---|---|---|---|\n");
        return 0;
    }

    if (argc > 1 && std::strcmp(argv[1], "--size-header") == 0) {
        std::printf("Colour copies on SANE's test scanner, each in a process of its own: the time of the whole copy "
                    "(scan, adjustment, print job) and the peak resident memory of the process, whole and above the "
                    "idle program, in MiB and in pages.\n\n");
        std::printf("| colour copy | dpi | page MiB | copy ms | peak of the process MiB | pages | above idle MiB | pages |\n"
                    "|---|---|---|---|---|---|---|---|\n");
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "--size") == 0) {
        const bool a3 = std::strcmp(argv[2], "A3") == 0;
        const int dpi = std::atoi(argv[3]);
        frmMain->Color_Dpi = dpi;
        frmMain->ReadWidthInch = a3 ? 11.69f : 8.27f;
        frmMain->ReadHeightInch = a3 ? 16.54f : 11.69f;
        const double w = std::floor(frmMain->ReadWidthInch * dpi), h = std::floor(frmMain->ReadHeightInch * dpi);
        const double page = w * h * 3 / (1 << 20);
        const double idle = bench::StatusMiB("VmRSS:");
        bench::ResetPeak();
        const auto t0 = Clock::now();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        const double ms = Ms(Clock::now() - t0);
        const double high = bench::StatusMiB("VmHWM:");
        ImageInfo info{};
        if (!ImgKitImageInfo(frmMain->ScanImage, &info) || info.Width < int(w) - 2) {
            std::printf("| %s | %d | %.0f | failed | | | | |\n", argv[2], dpi, page);
            return 0;
        }
        std::printf("| %s | %d | %.0f | %.0f | %.0f | %.2f | %.0f | %.2f |\n", argv[2], dpi, page, ms, high, high / page,
                    high - idle, (high - idle) / page);
            return 0;
    }
    if (peak) return PeakOfCopies(windows, argc > 2 ? argv[2] : "Grid");
    {
        const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
        const std::string loadBefore = bench::Load();
        // The page, "scanned" by the pnm device whatever the resolution asked.
        const QString file = windows.filePath(QStringLiteral("page.ppm"));
        const QImage page = bench::TextAndPhotoPage(300);
        if (!page.save(file, "PPM")) {
            std::fprintf(stderr, "cannot write the page\n");
            return 1;
        }
        imaging::ScannerConfig config;
        config.device.name = QStringLiteral("pnm:0");
        imaging::SaveScannerConfig(config);
        // The device's own grey for a grey scan, as scanimage is asked for it: the same
        // settings on both sides.
        auto settingsFor = [&](bool grey) {
            imaging::sane::SetOptionOverrides({{QStringLiteral("filename"), file},
                                               {QStringLiteral("grayify"), grey ? QStringLiteral("true") : QStringLiteral("false")}});
        };
        frmMain->BW_Dpi = 300;
        frmMain->Harf_Dpi = 300;  // a black-and-white copy away from "標準" is scanned in grey at this
        frmMain->Color_Dpi = 300;
        frmMain->ui->TrackBar1->setValue(2);
        struct Case { const char* name; int16_t kind; bool colour; };
        // The scan alone of the same kind as the copy's: grey for the black-and-white copy,
        // which the adjustment makes two-level.
        const Case cases[] = {{"black and white (grey scan made two-level by the adjustment)", 1, false}, {"colour", 2, true}};
        Figures figures[2];
        auto copyOnce = [](const Case& c) {
            const auto t0 = Clock::now();
            if (c.colour)
                frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
            else
                frmMain->CopyStartClick(frmMain->ui->CopyStart);
            const double ms = Ms(Clock::now() - t0);
            // The next figure starts once CUPS has printed the job.
            bench::WaitForJobsDone(120000);
            return ms;
        };
        for (const Case& c : cases) {  // a first round, not counted
            settingsFor(!c.colour);
            if (ScanAloneMs(c.kind, 300, page.width()) < 0) {
                std::fprintf(stderr, "the scan of the page failed\n");
                return 1;
            }
            copyOnce(c);
        }
        const QString scanimageOut = windows.filePath(QStringLiteral("scanimage.pnm"));
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 2; ++i) {
                const bool grey = !cases[i].colour;
                settingsFor(grey);
                const double scan = ScanAloneMs(cases[i].kind, 300, page.width());
                const double peer = ScanimageMs(file, grey, scanimageOut);
                const double start = ScanimageMs(file, grey, windows.filePath(QStringLiteral("nothing.pnm")), false);
                const double copy = copyOnce(cases[i]);
                if (scan < 0 || peer < 0 || start < 0) {
                    std::fprintf(stderr, "the scan failed\n");
                    return 1;
                }
                Figures& f = figures[i];
                f.scan.push_back(scan);
                f.scanimage.push_back(peer);
                f.scanimageStart.push_back(start);
                f.ratio.push_back(scan / (peer - start));
                f.copy.push_back(copy);
                f.share.push_back(copy - scan);
            }
        std::printf("A4 at 300 dpi, a text-and-photo page (%.1f MB as a PPM file) on SANE's pnm device, grey scans "
                    "read as the device's grey, density slider at 2. Medians of %d interleaved rounds in ms, ± half "
                    "the range; the program's share is the copy less the scan alone of the same round. scanimage "
                    "reads the same page with the same settings into a file; its start alone is the same command "
                    "with --dont-scan (the device opened and set), and ours / scanimage's scan is the ratio of each "
                    "round's scan to scanimage's less its start. %s\n\n",
                    double(QFileInfo(file).size()) / 1e6, rounds, bench::MachineAndLoad(loadBefore).c_str());
        std::printf("| copy | scan ms | scanimage to a file ms | its start alone ms | ours / scanimage's scan | copy ms "
                    "| program ms |\n|---|---|---|---|---|---|---|\n");
        for (int i = 0; i < 2; ++i) {
            const Figures& f = figures[i];
            const bench::Summary ratio = bench::SummaryOf(f.ratio);
            std::printf("| %s | %s | %s | %s | %.2f ±%.0f%% | %s | %s |\n", cases[i].name, bench::MsCell(f.scan).c_str(),
                        bench::MsCell(f.scanimage).c_str(), bench::MsCell(f.scanimageStart).c_str(), ratio.median,
                        ratio.spread * 100, bench::MsCell(f.copy).c_str(), bench::MsCell(f.share).c_str());
        }
    }
    return 0;
}

// A stack from the document feeder on real parts: SANE's test scanner in feeder mode and
// the private CUPS queue, both set up by scripts/bench-copy.
//
//   mirabo_feeder_bench [ROUNDS]   1, 5 and 10 A4 pages at 300 dpi, black and white, in
//                                  interleaved rounds: the time of the feeder's scans
//                                  alone, and of the press of 白黒 until the job is closed
//                                  in CUPS (its document complete) and done, next to the
//                                  bound the pipeline is to keep: the scans plus one page's
//                                  own processing, taken in the same round
//   mirabo_feeder_bench --duplex [ROUNDS]
//                                  ten two-sided sheets on the one-sided feeder (両面→片面,
//                                  two passes with the question answered at once): the
//                                  press until the job of twenty pages is closed, next to
//                                  both passes' scans plus one page's own processing
//   mirabo_feeder_bench --peak PAGES
//                                  the peak memory of a stack of that many pages, in a
//                                  process of its own, as a row of a Markdown table
//                                  (--peak-header prints its header)
//
// The test backend's feeder holds ten pages, counting every scan since the device was
// opened or last ran empty; a stack of n pages is made by scanning 10 − n small pages first.
#include "devices/bench_app.h"
#include "forms/main_window/frmmain.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "report.h"
#include "ui_frmmain.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using bench::Clock;
using bench::Ms;

constexpr int kDpi = 300;
constexpr double kWidthInch = 8.27, kHeightInch = 11.69;

// Leaves `pages` pages in the test backend's feeder.
bool LeavePages(int pages)
{
    imaging::sane::ScanRequest r;
    r.device.name = QStringLiteral("test:0");
    r.mode = imaging::sane::Mode::Gray;
    r.dpi = 25;
    r.areaInches = QRectF(0, 0, 0.5, 0.5);
    for (int i = pages; i < 10; ++i) {
        imaging::sane::ScanProgress progress;
        if (imaging::sane::Scan(r, progress).status != 0) return false;
    }
    return true;
}

// The feeder's scans alone: the pages read as the copy reads them, and dropped.
double ScansAloneMs(int pages)
{
    if (!LeavePages(pages)) return -1;
    imaging::sane::ScanRequest r;
    r.device.name = QStringLiteral("test:0");
    r.mode = imaging::sane::Mode::LineArt;
    r.dpi = kDpi;
    r.areaInches = QRectF(0, 0, kWidthInch, kHeightInch);
    r.source = imaging::sane::Source::Feeder;
    imaging::sane::ScanProgress progress;
    const auto t0 = Clock::now();
    const auto result = imaging::sane::ScanFeeder(r, progress, [](imaging::sane::ScanResult&&) { return true; });
    const double ms = Ms(Clock::now() - t0);
    return result.pages == pages ? ms : -1;
}

// The press of 白黒 until the stack's job is closed in CUPS, and until CUPS has done it.
bool CopyMs(int pages, double* closedMs, double* doneMs)
{
    if (!LeavePages(pages) || !bench::WaitForJobsDone(60000)) return false;
    const int before = bench::NewestJobId();
    const auto t0 = Clock::now();
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    int job = 0;
    if (!bench::WaitForJobClosed(before, 120000, &job)) return false;
    *closedMs = Ms(Clock::now() - t0);
    if (!bench::WaitForJobDone(job, 120000)) return false;
    *doneMs = Ms(Clock::now() - t0);
    return frmMain->ui->CopiedCount->text() == QStringLiteral("%1 枚コピーしました").arg(pages);
}

// Ten two-sided sheets read in two passes (the question is answered OK at once), until
// the job of their twenty sides is closed.
bool DuplexMs(double* closedMs)
{
    if (!frmMain->CopierChoices.set("sides", QStringLiteral("2-1")) || !bench::WaitForJobsDone(60000)) return false;
    const int before = bench::NewestJobId();
    const auto t0 = Clock::now();
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    int job = 0;
    const bool closed = bench::WaitForJobClosed(before, 120000, &job);
    *closedMs = Ms(Clock::now() - t0);
    frmMain->CopierChoices.set("sides", QStringLiteral("1-1"));
    return closed && frmMain->ui->CopiedCount->text() == QStringLiteral("20 枚コピーしました");
}

// The manual duplex rounds: both passes' scans alone, one page's copy, the two-pass copy.
int Duplex(int rounds, const std::string& loadBefore)
{
    std::vector<double> scans, closed, bound, over;
    for (int r = 0; r < rounds; ++r) {
        const double front = ScansAloneMs(10), back = ScansAloneMs(10);
        double one = 0, oneDone = 0, copy = 0;
        if (front < 0 || back < 0 || !CopyMs(1, &one, &oneDone) || !DuplexMs(&copy)) {
            std::fprintf(stderr, "the two-pass stack failed\n");
            return 1;
        }
        const double perPage = one - ScansAloneMs(1);
        scans.push_back(front + back);
        closed.push_back(copy);
        bound.push_back(front + back + perPage);
        over.push_back(copy - bound.back());
    }
    std::printf("Ten two-sided sheets, black and white A4 at 300 dpi, on the test scanner's one-sided feeder "
                "(両面→片面: two passes of ten, the question answered at once), to the private PDF queue. Medians of "
                "%d rounds in ms, ± half the range: both passes' scans alone, the press until the job of twenty "
                "pages is closed in CUPS; bound: both passes' scans plus one page's own processing of the same "
                "round. %s\n\n",
                rounds, bench::MachineAndLoad(loadBefore).c_str());
    std::printf(
        "| sides | scans alone ms | to job closed ms | bound ms | over the bound ms |\n|---|---|---|---|---|\n");
    const auto [lo, hi] = std::minmax_element(over.begin(), over.end());
    std::printf("| 20 | %s | %s | %s | %.1f (%.1f … %.1f) |\n", bench::MsCell(scans).c_str(),
                bench::MsCell(closed).c_str(), bench::MsCell(bound).c_str(), bench::SummaryOf(over).median, *lo, *hi);
    return 0;
}

void UseTheFeeder()
{
    imaging::ScannerConfig config;
    config.device.name = QStringLiteral("test:0");
    config.source = imaging::sane::Source::Feeder;
    imaging::SaveScannerConfig(config);
    imaging::sane::SetOptionOverrides({});
    frmMain->BW_Dpi = kDpi;
}

// The grey page the test scanner reads for a black-and-white copy, in MiB.
double GreyPageMiB() { return std::floor(kWidthInch * kDpi) * std::floor(kHeightInch * kDpi) / (1 << 20); }

int Peak(int pages)
{
    // A first stack of one page, so that the idle program has its scanner session and its
    // printer information, as at the second copy of a day.
    double closed = 0, done = 0;
    if (!CopyMs(1, &closed, &done) || !LeavePages(pages) || !bench::WaitForJobsDone(60000)) return 1;
    const double idle = bench::StatusMiB("VmRSS:");
    bench::ResetPeak();
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    const double high = bench::StatusMiB("VmHWM:");
    const bool ok = frmMain->ui->CopiedCount->text() == QStringLiteral("%1 枚コピーしました").arg(pages);
    const double page = GreyPageMiB();
    if (!ok)
        std::printf("| %d | failed | | | |\n", pages);
    else
        std::printf("| %d | %.0f | %.0f | %.0f | %.2f |\n", pages, idle, high, high - idle, (high - idle) / page);
    bench::WaitForJobsDone(120000);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--peak-header") == 0) {
        std::printf("The peak resident memory of a stack, each in a process of its own after a first stack of one "
                    "page: the idle program, its peak, the peak above idle in MiB and in grey pages of %.1f MiB "
                    "(what the test scanner reads for a black-and-white page).\n\n",
                    GreyPageMiB());
        std::printf("| pages | idle MiB | peak MiB | above idle MiB | grey pages |\n|---|---|---|---|---|\n");
        return 0;
    }
    bench::WindowsOnDevices windows(argc, argv);
    UseTheFeeder();
    if (argc > 2 && std::strcmp(argv[1], "--peak") == 0) return Peak(std::max(1, std::atoi(argv[2])));

    const bool duplex = argc > 1 && std::strcmp(argv[1], "--duplex") == 0;
    const int roundsArg = duplex ? 2 : 1;
    const int rounds = argc > roundsArg ? std::max(1, std::atoi(argv[roundsArg])) : 9;
    const std::string loadBefore = bench::Load();
    double closed = 0, done = 0;
    if (ScansAloneMs(1) < 0 || !CopyMs(1, &closed, &done)) {  // a first round, not counted
        std::fprintf(stderr, "the first stack failed\n");
        return 1;
    }
    if (duplex) return Duplex(rounds, loadBefore);
    const int sizes[] = {1, 5, 10};
    struct Figures {
        std::vector<double> scans, closed, done, bound, over;
    } figures[3];
    for (int r = 0; r < rounds; ++r) {
        double scans[3], toClosed[3], toDone[3];
        for (int i = 0; i < 3; ++i) {
            scans[i] = ScansAloneMs(sizes[i]);
            if (scans[i] < 0 || !CopyMs(sizes[i], &toClosed[i], &toDone[i])) {
                std::fprintf(stderr, "a stack of %d pages failed\n", sizes[i]);
                return 1;
            }
        }
        // One page's own processing in this round: a copy of one page until its job is
        // closed, less its scan.
        const double perPage = toClosed[0] - scans[0];
        for (int i = 0; i < 3; ++i) {
            Figures& f = figures[i];
            f.scans.push_back(scans[i]);
            f.closed.push_back(toClosed[i]);
            f.done.push_back(toDone[i]);
            f.bound.push_back(scans[i] + perPage);
            f.over.push_back(toClosed[i] - (scans[i] + perPage));
        }
    }
    std::printf("Black-and-white A4 copies at 300 dpi from the test scanner's feeder to the private PDF queue. "
                "Medians of %d interleaved rounds in ms, ± half the range: the feeder's scans alone, the press until "
                "the job is closed in CUPS (its document complete) and until CUPS has done it. Bound: the scans "
                "alone plus one page's own processing (the one-page copy to its job closed, less its scan), of the "
                "same round; over the bound: the round's copy less its bound (below 0: within it). %s\n\n",
                rounds, bench::MachineAndLoad(loadBefore).c_str());
    std::printf("| pages | scans alone ms | to job closed ms | bound ms | over the bound ms | to job done ms |\n"
                "|---|---|---|---|---|---|\n");
    for (int i = 0; i < 3; ++i) {
        const Figures& f = figures[i];
        const auto [lo, hi] = std::minmax_element(f.over.begin(), f.over.end());
        std::printf("| %d | %s | %s | %s | %.1f (%.1f … %.1f) | %s |\n", sizes[i], bench::MsCell(f.scans).c_str(),
                    bench::MsCell(f.closed).c_str(), bench::MsCell(f.bound).c_str(), bench::SummaryOf(f.over).median,
                    *lo, *hi, bench::MsCell(f.done).c_str());
    }
    return 0;
}

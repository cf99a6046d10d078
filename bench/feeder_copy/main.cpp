// A stack from the document feeder on real parts: SANE's test scanner in feeder mode and
// the private CUPS queue, both set up by scripts/bench-copy.
//
//   mirabo_feeder_bench [ROUNDS]   1, 5 and 10 A4 pages at 300 dpi, black and white: the
//                                  time of the feeder's scans alone, and of the press of
//                                  白黒 until the job is closed in CUPS (and done), next to
//                                  the bound the pipeline is to keep (the scans plus one
//                                  page's own processing); and the peak memory of the stack
//                                  above idle
//
// The test backend's feeder holds ten pages, counting every scan since the device was
// opened or last ran empty; a stack of n pages is made by scanning 10 − n small pages first.
#include "app/startup.h"
#include "imaging/imgkit.h"
#include "imaging/sane_scanner.h"
#include "imaging/scanner_config.h"
#include "platform/prompter.h"
#include "ui/frmmain.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cups/cups.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

class QuietPrompter final : public ui::Prompter {
public:
    void message(const QString& text, const QString&, ui::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool askOkCancel(const QString&, const QString&, ui::Icon) override { return true; }
    ui::FileDialogAnswer openFile(QWidget*, const ui::FileDialogRequest&) override { return {}; }
    ui::FileDialogAnswer saveFile(QWidget*, const ui::FileDialogRequest&) override { return {}; }
    int showModal(QDialog* d) override { return d->exec(); }
    void quit(int) override {}
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double StatusMiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

// The jobs CUPS has not finished; `incoming` those whose document is still being received
// (CUPS holds a job until its document is complete).
int ActiveJobs(int* incoming = nullptr)
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    if (incoming) {
        *incoming = 0;
        for (int i = 0; i < n; ++i) *incoming += jobs[i].state == IPP_JSTATE_HELD;
    }
    cupsFreeJobs(n, jobs);
    return n;
}

bool WaitForJobsDone(int timeoutMs)
{
    const auto t0 = Clock::now();
    while (ActiveJobs() > 0) {
        if (Ms(Clock::now() - t0) > timeoutMs) return false;
        QThread::msleep(2);
    }
    return true;
}

// Waits, serving the window's events, until no job is still being received.
bool WaitForJobsClosed(int timeoutMs)
{
    const auto t0 = Clock::now();
    for (;;) {
        int incoming = 0;
        ActiveJobs(&incoming);
        if (incoming == 0) return true;
        if (Ms(Clock::now() - t0) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

// The feeder's scans alone: the pages read and dropped.
double ScansAloneMs(int pages)
{
    if (!LeavePages(pages)) return -1;
    imaging::sane::ScanRequest r;
    r.device.name = QStringLiteral("test:0");
    r.mode = imaging::sane::Mode::LineArt;
    r.dpi = 300;
    r.areaInches = QRectF(0, 0, 8.27, 11.69);
    r.source = imaging::sane::Source::Feeder;
    imaging::sane::ScanProgress progress;
    const auto t0 = Clock::now();
    const auto result = imaging::sane::ScanFeeder(r, progress, [](imaging::sane::ScanResult&&) { return true; });
    const double ms = Ms(Clock::now() - t0);
    return result.pages == pages ? ms : -1;
}

// The press of 白黒 until the job is closed in CUPS (its document complete), and until CUPS
// has done it.
bool CopyMs(int pages, double* closedMs, double* doneMs)
{
    if (!LeavePages(pages) || !WaitForJobsDone(60000)) return false;
    const auto t0 = Clock::now();
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    if (!WaitForJobsClosed(120000)) return false;
    *closedMs = Ms(Clock::now() - t0);
    if (!WaitForJobsDone(120000)) return false;
    *doneMs = Ms(Clock::now() - t0);
    return frmMain->StatusPanel(1)->text() == QStringLiteral("%1 枚コピーしました").arg(pages);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    app::InstallFontSubstitutions();
    ui::setPrompter(std::make_unique<QuietPrompter>());
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    imaging::sane::SetOptionOverrides({});
    app::CreateLastingWindows();
    frmMain->Timer1->stop();
    imaging::ScannerConfig config;
    config.device.name = QStringLiteral("test:0");
    config.source = imaging::sane::Source::Feeder;
    imaging::SaveScannerConfig(config);
    frmMain->BW_Dpi = 300;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    double closed = 0, done = 0;
    if (ScansAloneMs(1) < 0 || !CopyMs(1, &closed, &done)) {  // a first round, not counted
        std::fprintf(stderr, "the first stack failed\n");
        return 1;
    }
    const int sizes[] = {1, 5, 10};
    std::vector<double> scan[3], toClosed[3], toDone[3];
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 3; ++i) {
            const double s = ScansAloneMs(sizes[i]);
            if (s < 0 || !CopyMs(sizes[i], &closed, &done)) {
                std::fprintf(stderr, "a stack of %d pages failed\n", sizes[i]);
                return 1;
            }
            scan[i].push_back(s);
            toClosed[i].push_back(closed);
            toDone[i].push_back(done);
        }
    // One page's own processing: a copy of one page to its job closed, less its scan.
    const double perPage = Median(toClosed[0]) - Median(scan[0]);
    std::printf("Black-and-white A4 copies at 300 dpi from the test scanner's feeder to the private PDF queue; "
                "medians of %d rounds in ms, from the press to the job closed in CUPS (its document complete) and "
                "to the job done by CUPS. Bound: the scans alone plus one page's own processing (%.1f ms).\n\n",
                rounds, perPage);
    std::printf("| pages | scans alone ms | to job closed ms | bound ms | to job done ms |\n|---|---|---|---|---|\n");
    for (int i = 0; i < 3; ++i)
        std::printf("| %d | %.1f | %.1f | %.1f | %.1f |\n", sizes[i], Median(scan[i]), Median(toClosed[i]),
                    Median(scan[i]) + perPage, Median(toDone[i]));

    // Memory: the peak of a stack above idle, for one page and for ten.
    std::printf("\n| pages | peak MiB above idle |\n|---|---|\n");
    for (int pages : {1, 10}) {
        LeavePages(pages);
        WaitForJobsDone(60000);
        const double idle = StatusMiB("VmRSS:");
        ResetPeak();
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        WaitForJobsDone(120000);
        std::printf("| %d | %.0f |\n", pages, StatusMiB("VmHWM:") - idle);
    }
    app::DestroyLastingWindows();
    return 0;
}

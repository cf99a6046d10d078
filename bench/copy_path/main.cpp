// The copy path on real parts: SANE's test scanner and the private CUPS queue, both set
// up by scripts/bench-copy (eval "$(scripts/sane-test-config DIR)" and private-cups).
//
//   mirabo_copy_bench            time of a black-and-white and a colour A4 copy at 300 dpi:
//                                the scan alone, the whole copy, and the program's share
//                                (from the data having arrived to the job handed to CUPS)
//   mirabo_copy_bench --peak600  peak memory of a colour A4 copy at 600 dpi above idle
#include "app/startup.h"
#include "imaging/imgkit.h"
#include "ui/frmmain.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Peak and current resident memory of the process, in MiB.
double StatusMiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the present RSS
}

double ScanAloneMs(int16_t kind, int dpi)
{
    ScanParams p{};
    p.Kind = kind;
    p.Dpi = float(dpi);
    p.Right = 8.27f;
    p.Bottom = 11.69f;
    const auto t0 = std::chrono::steady_clock::now();
    const ImgHandle h = ImgKitScanEasy(frmMain, &p);
    const double ms = Ms(std::chrono::steady_clock::now() - t0);
    ImgKitMemFree(h);
    return p.Status == 0 ? ms : -1;
}

template <class F>
double Best(int runs, F f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, f());
    return best;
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
    app::CreateLastingWindows();
    frmMain->Timer1->stop();
    const bool peak = argc > 1 && std::strcmp(argv[1], "--peak600") == 0;

    if (peak) {
        frmMain->Color_Dpi = 600;
        const double idle = StatusMiB("VmRSS:");
        ResetPeak();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        const double high = StatusMiB("VmHWM:");
        const double page = 4961.0 * 7016 * 3 / (1 << 20);
        std::printf("colour A4 copy at 600 dpi: page %.0f MiB, peak %.0f MiB above idle (%.2f pages)\n", page,
                    high - idle, (high - idle) / page);
    } else {
        std::printf("A4 at 300 dpi, best of 3; the program's share is the copy less the scan alone\n");
        std::printf("%-16s %10s %10s %14s\n", "copy", "scan ms", "copy ms", "program ms");
        struct Case { const char* name; int16_t kind; bool colour; };
        for (const Case c : {Case{"black and white", 0, false}, Case{"colour", 2, true}}) {
            frmMain->BW_Dpi = 300;
            frmMain->Color_Dpi = 300;
            const double scan = Best(3, [&] { return ScanAloneMs(c.kind, 300); });
            const double copy = Best(3, [&] {
                const auto t0 = std::chrono::steady_clock::now();
                if (c.colour)
                    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
                else
                    frmMain->CopyStartClick(frmMain->ui->CopyStart);
                return Ms(std::chrono::steady_clock::now() - t0);
            });
            std::printf("%-16s %10.1f %10.1f %14.1f\n", c.name, scan, copy, copy - scan);
        }
    }
    app::DestroyLastingWindows();
    return 0;
}

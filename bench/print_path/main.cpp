// The print path's own share of a copy: how long the window waits (the page laid out, its
// image encoded in bands on the pool, the job queued for the submission thread) and the
// time from the adjusted image until the job is in CUPS' hands (the PDF handed to the
// private server's PDF queue off the window's thread), for an A4 page in colour at 300 and 600 dpi,
// grey at 300 dpi and black and white at 300 dpi; the encoding alone; and the server's own
// share: the finished PDF of the same page handed over by the same requests, straight from
// memory. The cases run in interleaved rounds; medians with their spread (half the range
// over the median).
//
//   mirabo_print_bench [ROUNDS]      (needs CUPS_SERVER: scripts/bench-copy sets it)
#include "imaging/images/image_store.h"
#include "imaging/images/thread_pool.h"
#include "imaging/imgkit.h"
#include "imaging/print/cups_client.h"
#include "imaging/print/pdf_writer.h"
#include "imaging/print/print_service.h"
#include "platform/prompter.h"
#include "report.h"

#include <QApplication>
#include <QBuffer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A scanned-looking page: text strokes on paper white, a photo block, fine noise.
QImage Page(QImage::Format format, int dpi)
{
    const int w = int(8.27 * dpi), h = int(11.69 * dpi);
    QImage rgb(w, h, QImage::Format_RGB888);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        uchar* row = rgb.scanLine(y);
        const int Y = y * 300 / dpi;
        for (int x = 0; x < w; ++x) {
            const int X = x * 300 / dpi;
            int r = 245, g = 243, b = 238;
            if (Y > 2000 && Y < 2900 && X > 300 && X < 1500) {
                r = 120 + int(80 * std::sin(X * 0.01)), g = 140 + int(60 * std::cos(Y * 0.013)), b = 160;
            } else if ((Y % 50) < 28 && ((X / 9 + Y / 50) % 6) != 0 && X > 250 && X < 2230) {
                r = g = b = 30;
            }
            const int n = int(rng() % 9) - 4;
            row[3 * x] = uchar(std::clamp(r + n, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(g + n, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(b + n, 0, 255));
        }
    }
    if (format == QImage::Format_Mono) return rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return rgb.convertToFormat(format);
}

struct Case {
    const char* name;
    QImage image;
    ImgHandle handle = 0;
    QByteArray pdf;  // the page's finished document
    std::vector<double> print, handed, encode, server;  // milliseconds, one a round
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Messages of the print path (none expected) are printed instead of shown.
class Printed : public platform::Prompter {
    void message(const QString& text, const QString&, platform::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool askOkCancel(const QString&, const QString&, platform::Icon) override { return false; }
    platform::FileDialogAnswer openFile(QWidget*, const platform::FileDialogRequest&) override { return {}; }
    platform::FileDialogAnswer saveFile(QWidget*, const platform::FileDialogRequest&) override { return {}; }
    int showModal(QDialog*) override { return 0; }
    void quit(int) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setPrompter(std::make_unique<Printed>());
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
        std::fprintf(stderr, "CUPS_SERVER is not set: run scripts/bench-copy\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string loadBefore = bench::Load();
    std::vector<Case> cases;
    cases.push_back({"colour 300 dpi", Page(QImage::Format_RGB888, 300), 0, {}, {}, {}, {}, {}});
    cases.push_back({"colour 600 dpi", Page(QImage::Format_RGB888, 600), 0, {}, {}, {}, {}, {}});
    cases.push_back({"grey 300 dpi", Page(QImage::Format_Grayscale8, 300), 0, {}, {}, {}, {}, {}});
    cases.push_back({"b/w 300 dpi", Page(QImage::Format_Mono, 300), 0, {}, {}, {}, {}, {}});
    for (auto& c : cases) c.handle = imaging::Store(c.image);
    auto document = [](const QImage& image) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        imaging::pdf::Writer w(&b);
        w.addPage(QSizeF(595.276, 841.89), image, QRectF(1, 16, 593, 810));
        w.finish();
        return b.data();
    };
    for (auto& c : cases) c.pdf = document(c.image);
    const imaging::printing::Target target = imaging::printing::ResolveTarget();
    if (target.kind != imaging::printing::Target::Printer) {
        std::fprintf(stderr, "no printer on the server\n");
        return 2;
    }
    const PrintRect rect{0, 0, 2092, 2857};
    auto printOnce = [&](Case& c) {
        const auto t0 = std::chrono::steady_clock::now();
        ImgKitDC dc = ImgKitGetPrinterDC();
        ImgKitPrintStart(dc, 0);
        ImgKitPrint(nullptr, dc, c.handle, &rect, 0);
        ImgKitPrintEnd(dc);
        ImgKitReleasePrinterDC(dc);
        const double window = Ms(std::chrono::steady_clock::now() - t0);
        imaging::printing::WaitForHandOvers(30000);
        c.handed.push_back(Ms(std::chrono::steady_clock::now() - t0));
        return window;
    };
    auto encodeOnce = [&](Case& c) {
        const auto t0 = std::chrono::steady_clock::now();
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        imaging::pdf::Writer w(&b);
        w.addPage(QSizeF(595.276, 841.89), c.image, QRectF(1, 16, 593, 810));
        w.finish();
        return Ms(std::chrono::steady_clock::now() - t0);
    };
    auto serverOnce = [&](Case& c) {
        imaging::cups::JobRequest job;
        job.printer = target.printer.name;
        job.title = QStringLiteral("ミラボ");
        job.copies = target.copies;
        job.media = target.media;
        bool given = false;
        job.stream = [&](QByteArray* piece) {
            if (given) return false;
            *piece = c.pdf;
            return given = true;
        };
        const auto t0 = std::chrono::steady_clock::now();
        const imaging::cups::Submission s = imaging::cups::Submit(job, imaging::printing::kSubmitMs);
        if (s.outcome != imaging::cups::Outcome::Ok) std::fprintf(stderr, "the server refused the PDF\n");
        return Ms(std::chrono::steady_clock::now() - t0);
    };
    for (auto& c : cases) printOnce(c), encodeOnce(c), serverOnce(c), c.handed.clear();  // a first round, not counted
    imaging::printing::WaitForFollowUps(60000);
    std::mt19937 order(1);
    for (int r = 0; r < rounds; ++r) {
        std::vector<size_t> idx(cases.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
        std::shuffle(idx.begin(), idx.end(), order);
        for (size_t i : idx) {
            cases[i].print.push_back(printOnce(cases[i]));
            cases[i].encode.push_back(encodeOnce(cases[i]));
            cases[i].server.push_back(serverOnce(cases[i]));
        }
        // The jobs followed in the background end before the next round.
        imaging::printing::WaitForFollowUps(60000);
    }
    std::printf("A4 page into a 20.92 × 28.57 cm copy on the private PDF queue. Medians of %d interleaved rounds "
                "in ms, ± half the range. The window waits while the page is laid out and encoded; to the job in "
                "CUPS' hands: from the adjusted image until the server has answered the document; the server "
                "alone: the finished PDF of the same page handed over by the same requests straight from memory; "
                "the program's share: the round's time to the job in CUPS' hands less the server alone. %s\n\n",
                rounds, bench::MachineAndLoad(loadBefore).c_str());
    std::printf("| page | PDF MB | the window waits ms | to the job in CUPS' hands ms | encoding alone ms | the "
                "server alone ms | the program's share ms |\n|---|---|---|---|---|---|---|\n");
    for (auto& c : cases) {
        std::vector<double> share;
        for (size_t r = 0; r < c.handed.size(); ++r) share.push_back(c.handed[r] - c.server[r]);
        std::printf("| %s | %.2f | %s | %s | %s | %s | %s |\n", c.name, c.pdf.size() / 1e6, bench::MsCell(c.print).c_str(),
                    bench::MsCell(c.handed).c_str(), bench::MsCell(c.encode).c_str(), bench::MsCell(c.server).c_str(),
                    bench::MsCell(share).c_str());
    }
    return 0;
}

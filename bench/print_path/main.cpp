// The print path's own share of a copy: how long the window waits (the page laid out, its
// image encoded in bands on the pool, the job queued for the submission thread) and the
// time from the adjusted image until the job is in CUPS' hands (the PDF handed to the
// private server's PDF queue off the window's thread), for the text-and-photo A4 page in
// colour, grey and black and white at 300 and 600 dpi; the encoding alone; a floor
// outside the program's code: the same page encoded by libjpeg-turbo (zlib for black and
// white) in bands on a thread for every core, written to a local socket as the bands come;
// and the server's own share: the finished PDF of the same page handed over by the same
// requests, straight from memory. The cases run in interleaved rounds; medians with their
// spread (half the range over the median).
//
//   mirabo_print_bench [ROUNDS]      (needs CUPS_SERVER: scripts/bench-copy sets it)
#include "devices/text_page.h"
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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The text-and-photo page in the kind of a copy: colour as scanned, grey, and black and
// white as the adjustment makes it (two-level at the middle grey).
QImage Page(QImage::Format format, int dpi)
{
    const QImage colour = bench::TextAndPhotoPage(dpi);
    if (format == QImage::Format_RGB888) return colour;
    const QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    if (format == QImage::Format_Grayscale8) return grey;
    return grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// A floor outside the program's code: the page cut into as many bands as there are
// cores, each encoded by libjpeg-turbo (4:4:4, quality 92, as the program asks) or, for a
// one-bit page, deflated by zlib, on a thread of its own, and the bands written in order
// to a local socket whose other end a reader drains, as they come.
double FloorMs(const QImage& image)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int h = image.height(), bands = cores;
    const int rows = (h + bands - 1) / bands;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
    std::thread reader([fd = fds[1]] {
        std::vector<char> buf(1 << 20);
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
    });
    std::vector<std::vector<unsigned char>> out(static_cast<size_t>(bands));
    std::vector<char> done(static_cast<size_t>(bands), 0);
    std::mutex lock;
    std::condition_variable ready;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int b = 0; b < bands; ++b)
        workers.emplace_back([&, b] {
            const int y = b * rows, n = std::max(0, std::min(rows, h - y));
            std::vector<unsigned char> bytes;
            if (n > 0 && image.format() == QImage::Format_Mono) {
                const uLong raw = uLong(image.bytesPerLine()) * uLong(n);
                uLongf len = compressBound(raw);
                bytes.resize(len);
                compress2(bytes.data(), &len, image.constScanLine(y), raw, 6);
                bytes.resize(len);
            } else if (n > 0) {
                const bool grey = image.format() == QImage::Format_Grayscale8;
                tjhandle tj = tjInitCompress();
                unsigned char* buf = nullptr;
                unsigned long len = 0;
                tjCompress2(tj, image.constScanLine(y), image.width(), int(image.bytesPerLine()), n,
                            grey ? TJPF_GRAY : TJPF_RGB, &buf, &len, grey ? TJSAMP_GRAY : TJSAMP_444, 92,
                            TJFLAG_ACCURATEDCT);
                bytes.assign(buf, buf + len);
                tjFree(buf);
                tjDestroy(tj);
            }
            std::lock_guard g(lock);
            out[size_t(b)] = std::move(bytes);
            done[size_t(b)] = 1;
            ready.notify_all();
        });
    for (int b = 0; b < bands; ++b) {
        std::vector<unsigned char> bytes;
        {
            std::unique_lock g(lock);
            ready.wait(g, [&] { return done[size_t(b)] != 0; });
            bytes = std::move(out[size_t(b)]);
        }
        for (size_t off = 0; off < bytes.size();) {
            const ssize_t w = ::write(fds[0], bytes.data() + off, bytes.size() - off);
            if (w <= 0) break;
            off += size_t(w);
        }
    }
    const double ms = Ms(std::chrono::steady_clock::now() - t0);
    for (auto& t : workers) t.join();
    ::close(fds[0]);
    reader.join();
    ::close(fds[1]);
    return ms;
}

struct Case {
    Case(std::string n, QImage i) : name(std::move(n)), image(std::move(i)) {}
    std::string name;
    QImage image;
    ImgHandle handle = 0;
    QByteArray pdf;  // the page's finished document
    std::vector<double> print, handed, encode, floor, server;  // milliseconds, one a round
};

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
    for (int dpi : {300, 600}) {
        const std::string at = " " + std::to_string(dpi) + " dpi";
        cases.push_back(Case{"colour" + at, Page(QImage::Format_RGB888, dpi)});
        cases.push_back(Case{"grey" + at, Page(QImage::Format_Grayscale8, dpi)});
        cases.push_back(Case{"b/w" + at, Page(QImage::Format_Mono, dpi)});
    }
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
    for (auto& c : cases)
        printOnce(c), encodeOnce(c), FloorMs(c.image), serverOnce(c), c.handed.clear();  // not counted
    imaging::printing::WaitForFollowUps(60000);
    std::mt19937 order(1);
    for (int r = 0; r < rounds; ++r) {
        std::vector<size_t> idx(cases.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
        std::shuffle(idx.begin(), idx.end(), order);
        for (size_t i : idx) {
            cases[i].print.push_back(printOnce(cases[i]));
            cases[i].encode.push_back(encodeOnce(cases[i]));
            cases[i].floor.push_back(FloorMs(cases[i].image));
            cases[i].server.push_back(serverOnce(cases[i]));
        }
        // The jobs followed in the background end before the next round.
        imaging::printing::WaitForFollowUps(60000);
    }
    std::printf("The text-and-photo A4 page (the copy bench's) into a 20.92 × 28.57 cm copy on the private PDF "
                "queue. Medians of %d interleaved rounds in ms, ± half the range. The window waits while the page "
                "is laid out and encoded; to the job in CUPS' hands: from the adjusted image until the server has "
                "answered the document; the encoding alone: the program's PDF of the page into memory; the floor: "
                "libjpeg-turbo (zlib for black and white) in a band on each of the %u cores, the bands written in "
                "order to a local socket as they come; the server alone: the finished PDF of the same page handed "
                "over by the same requests straight from memory; the program's share: the round's time to the job "
                "in CUPS' hands less the server alone. %s\n\n",
                rounds, std::max(1u, std::thread::hardware_concurrency()), bench::MachineAndLoad(loadBefore).c_str());
    std::printf("| page | PDF MB | the window waits ms | to the job in CUPS' hands ms | encoding alone ms | floor: "
                "encoders on all cores and a socket ms | the server alone ms | the program's share ms |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (auto& c : cases) {
        std::vector<double> share;
        for (size_t r = 0; r < c.handed.size(); ++r) share.push_back(c.handed[r] - c.server[r]);
        std::printf("| %s | %.2f | %s | %s | %s | %s | %s | %s |\n", c.name.c_str(), c.pdf.size() / 1e6,
                    bench::MsCell(c.print).c_str(), bench::MsCell(c.handed).c_str(), bench::MsCell(c.encode).c_str(),
                    bench::MsCell(c.floor).c_str(), bench::MsCell(c.server).c_str(), bench::MsCell(share).c_str());
    }
    return 0;
}

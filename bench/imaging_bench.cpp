// Speed of the imaging layer on an A4 page at 300 dpi (2480 × 3508 pixels), grey and
// colour: every operation against a multi-threaded memcpy of the same bytes (the
// bandwidth floor) and against libvips and ImageMagick doing the same work on the same
// image in memory (their start-up and file I/O left out). Every variant produces its
// result buffer. A table of ratios follows the usual output, from the best of three
// repetitions of each.
//
//   mirabo_bench [--benchmark_filter=...]
#include "copy/density_kernel.h"
#include "imaging/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/kernels.h"
#include "imaging/thread_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "copy/density_kernel.h"

namespace {

using bench::kH;
using bench::kResizeH;
using bench::kResizeW;
using bench::kW;

// A page that looks scanned: soft gradients with fine texture, so that JPEG has real work.
QImage MakePage(bool colour)
{
    QImage image(kW, kH, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int text = ((x / 12 + y / 40) % 7 == 0 && (y % 40) < 24) ? -150 : 0;
            const int base = 200 + int(40 * std::sin(x * 0.003) * std::cos(y * 0.002)) + text + noise;
            if (colour) {
                row[3 * x] = uchar(std::clamp(base, 0, 255));
                row[3 * x + 1] = uchar(std::clamp(base - 20 + (x >> 6), 0, 255));
                row[3 * x + 2] = uchar(std::clamp(base - (y >> 5), 0, 255));
            } else {
                row[x] = uchar(std::clamp(base, 0, 255));
            }
        }
    }
    return image;
}

struct Page {
    QImage image;
    ImgHandle handle = 0;    // changed in place by the effects, iteration after iteration
    ImgHandle pristine = 0;  // the page as made, for the operations whose cost depends on content
    QString jpeg;  // a file of the page, for loading
    QString bmp;
};

QTemporaryDir* scratch;
Page pages[2];  // 0 grey, 1 colour
const char* kKind[2] = {"grey", "colour"};

QString ScratchFile(const char* name) { return scratch->filePath(QString::fromLatin1(name)); }

// Results, seconds per iteration by "operation/kind/implementation".
std::map<std::string, double> results;

class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                // The best of the repetitions: the machine may be busy with other work.
                const double t = r.real_accumulated_time / double(r.iterations);
                auto [it, fresh] = results.emplace(r.run_name.function_name, t);
                if (!fresh) it->second = std::min(it->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

void bench::Register(const std::string& name, std::function<void()> body, double bytes)
{
    benchmark::RegisterBenchmark(name.c_str(), [body, bytes](benchmark::State& state) {
        for (auto _ : state) body();
        state.SetBytesProcessed(int64_t(bytes * double(state.iterations())));
    })->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(3);
}

namespace {

using bench::Register;

// ---- ours ----

void RegisterOurs(int k)
{
    Page& p = pages[k];
    const std::string kind = kKind[k];
    const double bytes = double(p.image.sizeInBytes());
    const ImgHandle h = p.handle;
    const ImgHandle page = p.pristine;
    auto dst = std::make_shared<QImage>(p.image.copy());
    Register("memcpy/" + kind + "/ours", [&p, dst] {
        const qsizetype bpl = p.image.bytesPerLine();
        const uchar* s = p.image.constBits();
        uchar* d = dst->bits();
        imaging::ParallelFor(kH, 16, [&](int y0, int y1) {
            std::memcpy(d + y0 * bpl, s + y0 * bpl, size_t((y1 - y0) * bpl));
        });
        benchmark::DoNotOptimize(d);
    }, bytes);
    Register("reverse/" + kind + "/ours", [h] { ImgKitColorReverse(h, "", ""); }, bytes);
    Register("mirror/" + kind + "/ours", [page] { ImgKitMemFree(ImgKitRotation(page, "", "", 4)); }, bytes);
    Register("mosaic/" + kind + "/ours", [h] { ImgKitMosaic(h, "", "", 8); }, bytes);
    // Emboss takes grey images and the filters colour ones through ImgKit; the other kind
    // runs the same kernel directly.
    if (k == 0) {
        Register("emboss/grey/ours", [h] { ImgKitEmboss(h, "", ""); }, bytes);
        Register("blur/grey/ours", [&p] { benchmark::DoNotOptimize(imaging::Blur(p.image)); }, bytes);
        Register("outline/grey/ours", [&p] { benchmark::DoNotOptimize(imaging::Outline(p.image)); }, bytes);
    } else {
        Register("emboss/colour/ours", [&p] { benchmark::DoNotOptimize(imaging::Emboss(p.image)); }, bytes);
        Register("blur/colour/ours", [h] { ImgKitFilter(h, "", "", 0); }, bytes);
        Register("outline/colour/ours", [h] { ImgKitFilter(h, "", "", 3); }, bytes);
    }
    // The density adjustment at slider position 2, the result image included; and the
    // black-and-white copy's pass of factor, threshold and packing to one bit.
    const int colourKind = k ? 5 : 3;
    Register("density/" + kind + "/ours", [&p, colourKind] {
        benchmark::DoNotOptimize(copy::AdjustDensity(p.image, colourKind, 2, false));
    }, bytes);
    Register("density b/w/" + kind + "/ours", [&p, colourKind] {
        benchmark::DoNotOptimize(copy::AdjustDensity(p.image, colourKind, 2, true));
    }, bytes);
    Register("resize/" + kind + "/ours", [page] { ImgKitMemFree(ImgKitImageSize(page, "", "", kResizeW, kResizeH)); }, bytes);
    const QString jpeg = ScratchFile(k ? "save_colour.jpg" : "save_grey.jpg");
    const QString bmp = ScratchFile(k ? "save_colour.bmp" : "save_grey.bmp");
    Register("jpeg save/" + kind + "/ours", [page, jpeg] { ImgKitJpegFileSave(jpeg, page, "", "", 75, 0); }, bytes);
    Register("jpeg load/" + kind + "/ours", [&p] { ImgKitMemFree(ImgKitFileLoad(p.jpeg, "", "")); }, bytes);
    Register("bmp save/" + kind + "/ours", [page, bmp] { ImgKitBmpFileSave(bmp, page, "", "", 0); }, bytes);
    Register("bmp load/" + kind + "/ours", [&p] { ImgKitMemFree(ImgKitFileLoad(p.bmp, "", "")); }, bytes);
}

void PrintTable()
{
    const char* ops[] = {"density", "density b/w", "reverse", "mirror", "mosaic", "emboss", "blur", "outline", "resize", "jpeg save", "jpeg load", "bmp save", "bmp load"};
    std::printf("\nA4 page at 300 dpi, %d threads. Times in ms; ratios: ours / memcpy, peer / ours (above 1: ours faster).\n",
                imaging::ParallelThreads());
    std::printf("%-10s %-7s %8s %8s %9s %9s %9s %9s %9s %9s\n", "operation", "image", "ours", "memcpy", "ours/mem", "vips",
                "vips/ours", "magick", "mgk/ours", "tj/ours");
    auto get = [](const std::string& key) {
        const auto it = results.find(key);
        return it == results.end() ? NAN : it->second * 1e3;
    };
    for (int k = 0; k < 2; ++k) {
        const double mem = get(std::string("memcpy/") + kKind[k] + "/ours");
        for (const char* op : ops) {
            const std::string base = std::string(op) + "/" + kKind[k];
            const double ours = get(base + "/ours");
            if (std::isnan(ours)) continue;
            const double vips = get(base + "/vips"), magick = get(base + "/magick"), tj = get(base + "/turbojpeg");
            std::printf("%-10s %-7s %8.2f %8.2f %9.2f %9.2f %9.1f %9.2f %9.1f %9.2f", op, kKind[k], ours, mem, ours / mem, vips,
                        vips / ours, magick, magick / ours, tj / ours);
            if (std::string(op) == "resize") std::printf("   %.0f MP/s out", kResizeW * double(kResizeH) / (ours * 1e3));
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Files go to memory-backed storage where there is one, so the figures show the
    // encoders and not the disk.
    const QString shm = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/mirabo_bench_XXXXXX") : QString();
    scratch = shm.isEmpty() ? new QTemporaryDir : new QTemporaryDir(shm);
    for (int k = 0; k < 2; ++k) {
        pages[k].image = MakePage(k == 1);
        pages[k].handle = imaging::Store(pages[k].image.copy());
        pages[k].pristine = imaging::Store(pages[k].image);
        pages[k].jpeg = ScratchFile(k ? "page_colour.jpg" : "page_grey.jpg");
        pages[k].bmp = ScratchFile(k ? "page_colour.bmp" : "page_grey.bmp");
        ImgKitJpegFileSave(pages[k].jpeg, pages[k].pristine, "", "", 75, 0);
        ImgKitBmpFileSave(pages[k].bmp, pages[k].pristine, "", "", 0);
    }
    bench::InitVips(argv[0]);
    bench::InitMagick(argv[0]);
    std::vector<bench::PageData> data(2);
    for (int k = 0; k < 2; ++k) {
        RegisterOurs(k);
        QFile jpeg(pages[k].jpeg);
        jpeg.open(QIODevice::ReadOnly);
        const QByteArray bytes = jpeg.readAll();
        data[size_t(k)] = {pages[k].image.constBits(), long(pages[k].image.bytesPerLine()), k ? 3 : 1, kKind[k],
                           std::vector<unsigned char>(bytes.begin(), bytes.end())};
        bench::RegisterVips(data[size_t(k)]);
        bench::RegisterMagick(data[size_t(k)]);
        bench::RegisterTurbo(data[size_t(k)]);
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintTable();
    benchmark::Shutdown();
    delete scratch;
    return 0;
}

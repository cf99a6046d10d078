// The copier's own kernels: error diffusion of an A4 page at 600 dpi against Qt's diffuse
// dither and leptonica's on the same page, and background removal on the 300 dpi pages
// against their memcpy.
#include "bench_common.h"
#include "imaging/copy_kernels.h"
#include "imaging/pixel_access.h"
#include "logic/density_kernel.h"
#include "rounds.h"

#include <QImage>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {

namespace {

// 210 mm / 25.4 × 600 = 4960.6 and 297 mm / 25.4 × 600 = 7015.7, both rounded. QImage pads grey
// rows to 4 bytes, so such a row takes 4964 bytes and is stepped by bytesPerLine, not by the
// width.
constexpr int kW600 = 4961, kH600 = 7016;

// A scanned photograph with a caption: smooth tones across the page, text in its lower
// part, on paper of level `paper`.
QImage PhotoPage(int w, int h, bool colour, int paper)
{
    QImage image(w, h, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    uint32_t seed = 777;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The seed is fixed and the product wraps at 32 bits, so each run gets the same page.
            // The noise is the top three bits less 4, that is -4 to 3, because the low bits of
            // such a generator repeat after few steps.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            const bool photo = y < h * 2 / 3 && x > w / 10 && x < w * 9 / 10;
            // Dark blocks stand in for letters: diagonal steps on a grid of 60 by 120, kept in one
            // of three bands about 29 rows high at 7016 rows. They also fall in the margins beside
            // the photograph.
            const bool text = !photo && ((x * 60 / w + y * 120 / h) % 5 == 0) && (y * 240 / h) % 3 == 0;
            int v = photo ? 128 + int(100 * std::sin(x * 6.0 / w) * std::cos(y * 4.0 / h)) : text ? 30 : paper;
            v = std::clamp(v + noise, 0, 255);
            // Green and blue lie below red, so paper of 215 becomes 215, 207, 185 before noise.
            // Text can be as dark as 26, where blue would be -4 without the floor at 0.
            if (colour) {
                row[3 * x] = uchar(v);
                row[3 * x + 1] = uchar(std::max(0, v - 8));
                row[3 * x + 2] = uchar(std::max(0, v - 30));
            } else {
                row[x] = uchar(v);
            }
        }
    }
    return image;
}

void ParallelCopy(const uchar* s, uchar* d, qsizetype bytes)
{
    constexpr qsizetype kPiece = qsizetype(64) << 10;
    const int pieces = int((bytes + kPiece - 1) / kPiece);
    imaging::ParallelFor(pieces, 4, [&](int p0, int p1) {
        // The range of pieces is half open, and its end is cut to the real size. A grey page of
        // 2480 × 3508 has 8,699,840 bytes, so 133 pieces, the last of 49,088 bytes.
        const qsizetype from = p0 * kPiece, to = std::min(bytes, p1 * kPiece);
        std::memcpy(d + from, s + from, size_t(to - from));
    });
}

void RegisterMemcpy(const std::shared_ptr<QImage>& page, const std::string& kind)
{
    // The deep copy has the same row length as the page, so one byte count fits both. Made here,
    // its allocation stays out of the timed body, which writes into the same image each time.
    auto dst = std::make_shared<QImage>(page->copy());
    Register("memcpy/" + kind + "/ours", [page, dst] {
        ParallelCopy(page->constBits(), dst->bits(), page->sizeInBytes());
        benchmark::DoNotOptimize(dst->bits());
    });
}

std::string Ms(const std::string& name)
{
    const auto s = Summarise(name);
    // A case that is known but has no summary shows as failed; an unknown one leaves its cell
    // empty.
    if (!s) return Find(name) ? "failed" : "";
    // Seconds become milliseconds; the spread is a fraction of the median, so it needs no scaling.
    return MsCell(Summary{s->median * 1e3, s->spread});
}

std::string Fixed(const std::optional<Summary>& r)
{
    if (!r) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", r->median);
    return buf;
}

}  // namespace

void RegisterCopierCases()
{
    auto grey600 = std::make_shared<QImage>(PhotoPage(kW600, kH600, false, 235));
    RegisterMemcpy(grey600, "grey 600");
    // Built once and captured by value, so the two bodies below time the halftoning without the
    // table.
    const auto levels = copy::DensityTable(0, false);
    Register("diffuse/grey 600/ours", [grey600, levels] {
        benchmark::DoNotOptimize(imaging::Halftone(*grey600, levels, imaging::ToneMode::Photo));
    });
    Register("diffuse mixed/grey 600/ours", [grey600, levels] {
        benchmark::DoNotOptimize(imaging::Halftone(*grey600, levels, imaging::ToneMode::Mixed));
    });
    Register("diffuse/grey 600/Qt", [grey600] {
        benchmark::DoNotOptimize(grey600->convertToFormat(QImage::Format_Mono, Qt::DiffuseDither));
    });
    // A raw pointer keeps nothing alive; the page lives on through the shared pointers in the
    // bodies registered above.
    RegisterLeptonicaDither(grey600->constBits(), long(grey600->bytesPerLine()), kW600, kH600, "grey 600");
    for (const bool colour : {false, true}) {
        const std::string kind = colour ? "tinted colour" : "tinted grey";
        auto page = std::make_shared<QImage>(PhotoPage(kW, kH, colour, 215));
        // Registered just ahead of the background case because the table compares that case with
        // the memcpy run before it. PrintCopierTables looks both up by these exact names, so a
        // changed kind must change there too.
        RegisterMemcpy(page, kind);
        Register("background/" + kind + "/ours", [page] { benchmark::DoNotOptimize(imaging::RemoveBackground(*page, 2)); });
    }
}

void PrintCopierTables()
{
    if (!Find("diffuse/grey 600/ours") && !Find("background/tinted grey/ours")) return;
    std::printf("\n## The copier's kernels\n\n%s.\n\n", LeptonicaSetup().c_str());
    std::printf("Error diffusion of an A4 page at 600 dpi (%d × %d, grey to one bit); peer / ours above 1: ours "
                "faster.\n\n| implementation | ms | peer / ours |\n|---|---|---|\n", kW600, kH600);
    const std::string ours = "diffuse/grey 600/ours";
    std::printf("| ours, 写真 | %s | |\n", Ms(ours).c_str());
    std::printf("| ours, 文字/写真 | %s | |\n", Ms("diffuse mixed/grey 600/ours").c_str());
    std::printf("| Qt's diffuse dither | %s | %s |\n", Ms("diffuse/grey 600/Qt").c_str(),
                Fixed(RatioOf("diffuse/grey 600/Qt", ours)).c_str());
    std::printf("| leptonica's pixDitherToBinary | %s | %s |\n", Ms("diffuse/grey 600/leptonica").c_str(),
                Fixed(RatioOf("diffuse/grey 600/leptonica", ours)).c_str());
    std::printf("\nBackground removal (標準) of A4 pages at 300 dpi on tinted paper, against the page's "
                "multi-threaded memcpy run just before.\n\n| page | ms | memcpy ms | ours / memcpy |\n|---|---|---|---|\n");
    for (const char* kind : {"tinted grey", "tinted colour"}) {
        const std::string name = std::string("background/") + kind + "/ours";
        std::printf("| %s | %s | %s | %s |\n", kind, Ms(name).c_str(), Ms(std::string("memcpy/") + kind + "/ours").c_str(),
                    Fixed(RatioToFloor(name)).c_str());
    }
}

}  // namespace bench

// Speed of the imaging layer on an A4 page at 300 dpi (2480 × 3508 pixels), grey and
// colour: every operation against a multi-threaded memcpy of the same bytes (the
// bandwidth floor) and against libvips and ImageMagick doing the same work on the same
// image in memory (their start-up and file I/O left out), all run in the same rounds
// (rounds.h). Every case makes a new image for its result, as the peers do, except those
// named "in place", which are how the program runs them. The display of 600 dpi pages in
// a window and the machine's copy bandwidth follow. The tables come out as Markdown, with
// the machine and its load at the start and the end.
//
//   mirabo_bench [--filter=REGEX] [--rounds=N] [--sample-ms=MS]
#include "bench_common.h"
#include "imaging/images/image_store.h"
#include "imaging/images/thread_pool.h"
#include "imaging/imgkit.h"
#include "imaging/kernels/kernels.h"
#include "logic/density_kernel.h"
#include "rounds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::kH;
using bench::kResizeH;
using bench::kResizeW;
using bench::kW;
using bench::Register;

// A page that looks scanned: soft gradients with fine texture, so that JPEG has real work.
QImage MakePage(bool colour, int w = kW, int h = kH)
{
    QImage image(w, h, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    // Pattern coordinates are scaled back to the 300 dpi page, so a line of text keeps its
    // physical size. At w = 4961 the factor is just under 0.5, and x = 4960 falls on X = 2479, the
    // last column of the 2480-pixel page.
    const double s = double(kW) / w;  // the same page at another resolution
    // The seed is fixed, so each run measures the same pixels and its JPEG files have the same
    // content to encode.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // A linear congruential step that wraps in 32 bits, which is defined for unsigned
            // numbers. The noise comes from the top four bits, since the low bits of such a
            // generator repeat quickly: 0 to 15, less 8, gives −8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int X = int(x * s), Y = int(y * s);
            // Dark cells 12 pixels wide, one in seven, in the upper 24 rows of each 40-row line.
            // At Y = 0 they start at X = 0, 84, 168; at Y = 40 the sum is one higher, so they move
            // 12 pixels to the left.
            const int text = ((X / 12 + Y / 40) % 7 == 0 && (Y % 40) < 24) ? -150 : 0;
            const int base = 200 + int(40 * std::sin(X * 0.003) * std::cos(Y * 0.002)) + text + noise;
            if (colour) {
                // The base lies between 152 and 247 on paper and between 2 and 97 in the dark
                // cells, so the clamp matters for the other two channels: green can reach 247 − 20
                // + 38 = 265, and blue can fall to 2 − 109 = −107. Without it the cast to a byte
                // would wrap.
                row[3 * x] = uchar(std::clamp(base, 0, 255));
                row[3 * x + 1] = uchar(std::clamp(base - 20 + (X >> 6), 0, 255));
                row[3 * x + 2] = uchar(std::clamp(base - (Y >> 5), 0, 255));
            } else {
                row[x] = uchar(std::clamp(base, 0, 255));
            }
        }
    }
    return image;
}

// One page in the forms the cases need. main fills it before RegisterOurs, which copies the
// handles into its cases. Cases that need the page's real content read image or pristine, because
// handle holds whatever the last in-place operation left.
struct Page {
    QImage image;
    ImgHandle handle = 0;    // no copy shares it: the in-place operations change it
    ImgHandle pristine = 0;  // the page as made
    QString jpeg;            // files of the page, for loading
    QString bmp;
};

// Made in main before the first call of ScratchFile, and deleted after the rounds. Deleting it
// removes the directory with its files, which the load cases read until then.
QTemporaryDir* scratch;
Page pages[2];  // 0 grey, 1 colour
const char* kKind[2] = {"grey", "colour"};

QString ScratchFile(const char* name) { return scratch->filePath(QString::fromLatin1(name)); }

// Makes the compiler treat the value as used, so that it cannot drop the work that made it. A
// temporary passed here dies at the end of the caller's statement, so releasing the result is part
// of the case's work.
template <class T>
void Keep(T&& value)
{
    benchmark::DoNotOptimize(value);
}

void ParallelCopy(const uchar* s, uchar* d, qsizetype bytes)
{
    // The piece count is rounded up, so a remainder gets a piece of its own. The grey page's
    // 8,699,840 bytes make 133 pieces, the last of 49,088 bytes. The buffers must not overlap, and
    // the target must hold at least `bytes`.
    constexpr qsizetype kPiece = qsizetype(64) << 10;
    const int pieces = int((bytes + kPiece - 1) / kPiece);
    imaging::ParallelFor(pieces, 4, [&](int p0, int p1) {
        // The end is cut to `bytes`, or the last piece would run past both buffers. The product is
        // computed in qsizetype, so it does not overflow int on large copies.
        const qsizetype from = p0 * kPiece, to = std::min(bytes, p1 * kPiece);
        std::memcpy(d + from, s + from, size_t(to - from));
    });
}

// ---- ours on the 300 dpi page ----

void RegisterOurs(int k)
{
    // Refers to an element of the global array, so the cases below may capture it by reference: it
    // outlives them.
    Page& p = pages[k];
    const std::string kind = kKind[k];
    // The handles are captured by value, so they must be stored before this function runs. The
    // in-place cases share this one, and each starts from what the one before it left.
    const ImgHandle h = p.handle;
    const ImgHandle page = p.pristine;
    // memcpy into a buffer that is already there: the floor of any pass over the page.
    auto dst = std::make_shared<QImage>(p.image.copy());
    // The case shares ownership of the buffer, which must outlive this function. The deep copy is
    // not shared with another QImage, so bits() returns its memory without first detaching; the
    // source is read with constBits() for the same reason.
    Register("memcpy/" + kind + "/ours", [&p, dst] {
        ParallelCopy(p.image.constBits(), dst->bits(), p.image.sizeInBytes());
        Keep(dst->bits());
    });
    const int colourKind = k ? 5 : 3;
    // The density adjustment at slider position 2, and the black-and-white copy's pass of
    // factor, threshold and packing to one bit.
    Register("density/" + kind + "/ours", [&p, colourKind] { Keep(copy::AdjustDensity(p.image, colourKind, 2, false)); });
    Register("density b/w/" + kind + "/ours", [&p, colourKind] { Keep(copy::AdjustDensity(p.image, colourKind, 2, true)); });
    Register("negative/" + kind + "/ours in place", [h] { ImgKitColorReverse(h, "", ""); });
    Register("negative/" + kind + "/ours", [&p] { Keep(imaging::Inverted(p.image)); });
    // The result is a new handle that the case has to release. Without ImgKitMemFree each
    // iteration would leave another page in memory, 8.7 MB for grey and 26.1 MB for colour. The
    // resize and load cases do the same.
    Register("mirror/" + kind + "/ours", [page] { ImgKitMemFree(ImgKitRotation(page, "", "", 4)); });
    // The blank-page rule of a stack, inside a margin of 5 mm at 300 dpi.
    Register("blank page/" + kind + "/ours", [page] { Keep(ImgKitBlankPage(page, 59)); });
    Register("turn 180/" + kind + "/ours in place", [h] { ImgKitTurnHalf(h); });
    Register("mosaic/" + kind + "/ours in place", [h] { ImgKitMosaic(h, "", "", 8); });
    Register("mosaic/" + kind + "/ours", [&p] { Keep(imaging::Mosaic(p.image, 8)); });
    // The filters through their kernels (ImgKit adds only the swap of the handle's image,
    // and takes emboss for grey and the filters for colour only).
    Register("emboss/" + kind + "/ours", [&p] { Keep(imaging::Emboss(p.image)); });
    Register("blur/" + kind + "/ours", [&p] { Keep(imaging::Blur(p.image)); });
    Register("outline/" + kind + "/ours", [&p] { Keep(imaging::Outline(p.image)); });
    Register("resize/" + kind + "/ours", [page] { ImgKitMemFree(ImgKitImageSize(page, "", "", kResizeW, kResizeH)); });
    // The save cases write to names of their own, so they do not replace page_*.jpg and
    // page_*.bmp, which the load cases read in the same rounds.
    const QString jpeg = ScratchFile(k ? "save_colour.jpg" : "save_grey.jpg");
    const QString bmp = ScratchFile(k ? "save_colour.bmp" : "save_grey.bmp");
    Register("jpeg save/" + kind + "/ours", [page, jpeg] { ImgKitJpegFileSave(jpeg, page, "", "", 75, 0); });
    Register("jpeg load/" + kind + "/ours", [&p] { ImgKitMemFree(ImgKitFileLoad(p.jpeg, "", "")); });
    Register("bmp save/" + kind + "/ours", [page, bmp] { ImgKitBmpFileSave(bmp, page, "", "", 0); });
    Register("bmp load/" + kind + "/ours", [&p] { ImgKitMemFree(ImgKitFileLoad(p.bmp, "", "")); });
}

// ---- the display of 600 dpi pages ----

constexpr int kDisplayW = 764, kDisplayH = 1080;  // the image window filling a 1080-line screen

struct Shown {
    ImgHandle a = 0, b = 0;  // the same page twice: showing the other one redoes the display
    bool second = false;
};

// The cases keep the bare window pointer, so the window has to live until the rounds are over. It
// should be shown already, since its pixel ratio is read here once.
void RegisterDisplay(QWidget* window)
{
    // The 600 dpi pages are costly to make, with a sine and a cosine for each of nearly 35 million
    // pixels and about 104 MB for the colour one. They are skipped when the filter selects none of
    // the four cases.
    if (!bench::Selected("display/b/w/ours") && !bench::Selected("display/grey/ours") &&
        !bench::Selected("display/colour/ours") && !bench::Selected("display/b/w/Qt's conversion"))
        return;
    const int w = 4961, h = 7016;
    const QImage grey = MakePage(false, w, h);
    // The one-bit page comes from the same density pass as the black-and-white copy, here at
    // slider position 0.
    QImage mono = copy::AdjustDensity(grey, 3, 0, true);
    const QImage colour = MakePage(true, w, h);
    struct Kind {
        const char* name;
        QImage image;
    };
    for (const Kind& k : {Kind{"b/w", mono}, Kind{"grey", grey}, Kind{"colour", colour}}) {
        auto shown = std::make_shared<Shown>();
        shown->a = imaging::Store(k.image);
        // copy() gives the second handle pixels and a cache key of its own. A plain QImage
        // assignment would share both, and the two pages could pass for one.
        shown->b = imaging::Store(k.image.copy());
        Register(std::string("display/") + k.name + "/ours", [window, shown] {
            // Flipped before use, so the first call shows b, the next a, and no two calls in a row
            // show the same handle.
            shown->second = !shown->second;
            ImgKitDisplay(window, shown->second ? shown->b : shown->a, 1);
            // repaint() paints before it returns. update() would only queue the painting, which
            // would then fall outside the measured call.
            window->repaint();
        });
    }
    // The route before: Qt's conversion of the one-bit page to grey, then the resize.
    const qreal dpr = window->devicePixelRatioF();
    // The window's size in device pixels: at a ratio of 1.5, 764 × 1080 becomes 1146 × 1620.
    const int tw = int(std::lround(kDisplayW * dpr)), th = int(std::lround(kDisplayH * dpr));
    // This case ends once the pixmap is made; unlike the three above, it does not paint the
    // window.
    Register("display/b/w/Qt's conversion", [mono, tw, th] {
        Keep(QPixmap::fromImage(imaging::Resized(mono.convertToFormat(QImage::Format_Grayscale8), tw, th)));
    });
}

// ---- the machine ----

constexpr qsizetype kBigCopy = qsizetype(256) << 20;  // far beyond the last-level cache

// Both vectors are written in full when they are made, so their memory is already mapped and the
// copies do not pay for first-touch page faults. The cases share ownership, which keeps the
// buffers alive after this function returns.
void RegisterMachine()
{
    auto s = std::make_shared<std::vector<uchar>>(size_t(kBigCopy), uchar(1));
    auto d = std::make_shared<std::vector<uchar>>(size_t(kBigCopy), uchar(2));
    Register("memcpy/256 MiB/ours", [s, d] {
        ParallelCopy(s->data(), d->data(), kBigCopy);
        Keep(d->data());
    });
    Register("memcpy/256 MiB/one thread", [s, d] {
        std::memcpy(d->data(), s->data(), size_t(kBigCopy));
        Keep(d->data());
    });
}

// ---- the report ----

std::string Ms(const std::string& name)
{
    const auto s = bench::Summarise(name);
    // An empty cell means the case was not registered, for instance because a peer has no such
    // operation; "failed" means it is there but has no summary.
    if (!s) return bench::Find(name) ? "failed" : "";
    // Summaries are in seconds; only the median is scaled to milliseconds.
    return bench::MsCell(bench::Summary{s->median * 1e3, s->spread});
}

// The time of a over the time of b, so above 1 means b is faster. The cell stays empty when there
// is no ratio. Below 10 it has two decimals, from 10 on none: 3.456 prints as 3.46 and 12.6 as 13.
std::string Ratio(const std::string& a, const std::string& b)
{
    const auto r = bench::RatioOf(a, b);
    if (!r) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, r->median < 10 ? "%.2f" : "%.0f", r->median);
    return buf;
}

// Formatted like Ratio, but the name alone decides which memcpy the case is set against.
std::string Floor(const std::string& name)
{
    const auto r = bench::RatioToFloor(name);
    if (!r) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, r->median < 10 ? "%.2f" : "%.0f", r->median);
    return buf;
}

// Whether the peers' outline is ours, pixel for pixel, on each page: what their rows measure.
std::string outlineCheck;

// Counts differing bytes, not pixels: a colour pixel that differs in all three channels counts as
// 3. `theirs` must be packed without row padding, while `ours` may have padding and is therefore
// read through constScanLine. The depth must be whole bytes, since a one-bit image would give a
// row length of 0.
std::string Compare(const char* peer, const std::vector<unsigned char>& theirs, const QImage& ours)
{
    if (theirs.empty()) return std::string(peer) + " made none";
    qint64 differ = 0;
    const qsizetype row = qsizetype(ours.width()) * (ours.depth() / 8);
    // This has to come before the loop, which indexes `theirs` by our dimensions.
    if (theirs.size() != size_t(row) * size_t(ours.height())) return std::string(peer) + " made another size";
    for (int y = 0; y < ours.height(); ++y)
        for (qsizetype x = 0; x < row; ++x) differ += theirs[size_t(y * row + x)] != ours.constScanLine(y)[x];
    return std::string(peer) + (differ == 0 ? " equal to ours" : " differs in " + std::to_string(differ) + " bytes");
}

// Needs both entries of `data` filled, and runs outside the timed rounds. The text it builds goes
// into the report as one sentence, the two pages separated by a semicolon.
void CheckOutlines(const std::vector<bench::PageData>& data)
{
    for (int k = 0; k < 2; ++k) {
        const QImage ours = imaging::Outline(pages[k].image);
        outlineCheck += std::string(k ? "; colour page: " : "grey page: ") +
                        Compare("libvips", bench::VipsOutline(data[size_t(k)]), ours) + ", " +
                        Compare("ImageMagick", bench::MagickOutline(data[size_t(k)]), ours);
    }
}

void PrintTables(const std::string& loadBefore)
{
    // op and ours are parts of a case name and must match the registered text exactly: "negative"
    // with "ours in place" looks up "negative/grey/ours in place". A row whose name is not found
    // is left out without a message. Rows with the same op, such as the two negatives, show the
    // same peer times beside different times of ours.
    struct Row {
        const char* op;
        const char* label;
        const char* ours;  // implementation name of our row
    };
    const Row rows[] = {
        {"density", "density (slider 2)", "ours"},
        {"density b/w", "density and packing to one bit", "ours"},
        {"negative", "negative, in place", "ours in place"},
        {"negative", "negative", "ours"},
        {"mirror", "mirror", "ours"},
        {"blank page", "blank-page check (5 mm margin)", "ours"},
        {"turn 180", "turn 180°, in place", "ours in place"},
        {"mosaic", "mosaic 8 × 8, in place", "ours in place"},
        {"mosaic", "mosaic 8 × 8", "ours"},
        {"emboss", "emboss", "ours"},
        {"blur", "blur", "ours"},
        {"outline", "outline", "ours"},
        {"resize", "resize to 1984 × 4209", "ours"},
        {"jpeg save", "JPEG save (quality 75)", "ours"},
        {"jpeg load", "JPEG load", "ours"},
        {"bmp save", "BMP save", "ours"},
        {"bmp load", "BMP load", "ours"},
    };
    std::printf("\n## Pixel operations, A4 at 300 dpi\n\n");
    std::printf("%s\n", bench::MachineAndLoad(loadBefore).c_str());
    std::printf("%s.\n%s.\n", bench::VipsSetup().c_str(), bench::MagickSetup().c_str());
    // The count is taken from the first case. The check for an empty list is needed because a
    // filter may match nothing, and front() on an empty vector is undefined.
    const int rounds = bench::Cases().empty() ? 0 : int(bench::Cases().front().samples.size());
    std::printf("Medians of %d interleaved rounds, ± half the range of the rounds; each ratio is the median of "
                "the round's ratios, whose figures were taken one after the other. ours / memcpy: against the "
                "page's multi-threaded memcpy into an existing buffer, run just before; peer / ours above 1: "
                "ours faster. Results go to new images, from the layer's kept buffers for ours and from fresh "
                "memory for the peers, except the rows marked in place.\n",
                rounds);
    if (!outlineCheck.empty())
        std::printf("The peers' outline is ours, 255 − min(255, |8·p − Σ of the 8 neighbours|): libvips widens the "
                    "page to 16 bits, convolves, takes the absolute value and inverts it to 8 bits; ImageMagick sums "
                    "the two convolutions by the Laplacian and its negation (each clamped at 0) and negates the sum. "
                    "Checked pixel for pixel before the rounds: %s.\n",
                    outlineCheck.c_str());
    for (int k = 0; k < 2; ++k) {
        const std::string kind = kKind[k];
        const std::string mem = "memcpy/" + kind + "/ours";
        std::printf("\n%s page (%.1f MB)\n\n", k ? "Colour" : "Grey", double(pages[k].image.sizeInBytes()) / 1e6);
        std::printf("| operation | ours ms | ours / memcpy | libvips ms | libvips / ours | ImageMagick ms | "
                    "ImageMagick / ours | libjpeg-turbo / ours |\n|---|---|---|---|---|---|---|---|\n");
        // In this row the memcpy stands in the column for ours, so the libvips ratio is taken
        // against the floor and not against one of our operations.
        std::printf("| memcpy; libvips: a plain copy into a new image | %s | 1 | %s | %s | | | |\n", Ms(mem).c_str(),
                    Ms("copy/" + kind + "/vips").c_str(), Floor("copy/" + kind + "/vips").c_str());
        for (const Row& r : rows) {
            const std::string base = std::string(r.op) + "/" + kind + "/";
            const std::string ours = base + r.ours;
            if (!bench::Find(ours)) continue;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.label, Ms(ours).c_str(),
                        Floor(ours).c_str(), Ms(base + "vips").c_str(), Ratio(base + "vips", ours).c_str(),
                        Ms(base + "magick").c_str(), Ratio(base + "magick", ours).c_str(),
                        Ratio(base + "turbojpeg", ours).c_str());
        }
    }
    if (bench::Find("display/b/w/ours")) {
        std::printf("\n## Display of an A4 page at 600 dpi (4961 × 7016) in a window of %d × %d\n\n", kDisplayW, kDisplayH);
        std::printf("| page | ours ms | Qt's conversion to grey, then our resize |\n|---|---|---|\n");
        std::printf("| black and white | %s | %s |\n", Ms("display/b/w/ours").c_str(),
                    Ms("display/b/w/Qt's conversion").c_str());
        std::printf("| grey | %s | |\n| colour | %s | |\n", Ms("display/grey/ours").c_str(),
                    Ms("display/colour/ours").c_str());
    }
    // Bytes are counted twice, once read and once written: 256 MiB in 0.02 s is 2 × 268,435,456 /
    // 0.02, or 26.8 GB/s. The single-thread case may be filtered out on its own, and then prints
    // as 0.0.
    if (const auto all = bench::Summarise("memcpy/256 MiB/ours")) {
        const auto one = bench::Summarise("memcpy/256 MiB/one thread");
        std::printf("\nMemory: a memcpy of 256 MiB moves %.1f GB/s read + written on all threads (%.1f GB/s on one); "
                    "the grey page's memcpy, from the last-level cache, %.1f GB/s.\n",
                    2 * kBigCopy / all->median / 1e9, one ? 2 * kBigCopy / one->median / 1e9 : 0.0,
                    bench::Summarise("memcpy/grey/ours")
                        ? 2 * double(pages[0].image.sizeInBytes()) / bench::Summarise("memcpy/grey/ours")->median / 1e9
                        : 0.0);
    }
    std::printf("\n## Every case\n\nProcessor time: the median over the rounds of all threads' time together.\n\n"
                "| case | median ms | fastest | slowest | processor ms | iterations a sample |\n|---|---|---|---|---|---|\n");
    for (const auto& c : bench::Cases()) {
        // Failed cases must leave the loop here: the code below dereferences the fastest and
        // slowest sample and the summary without checking, which needs at least one sample.
        if (c.failed) {
            std::printf("| %s | failed | | | | |\n", c.name.c_str());
            continue;
        }
        const auto [lo, hi] = std::minmax_element(c.samples.begin(), c.samples.end());
        // Sorted as a copy, since the recorded cases are const here. The element at size / 2 is
        // the median of an odd count (index 4 of 9) and the upper of the two middle values of an
        // even one (index 5 of 10).
        std::vector<double> cpu = c.cpu;
        std::sort(cpu.begin(), cpu.end());
        std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %d |\n", c.name.c_str(), bench::Summarise(c.name)->median * 1e3,
                    *lo * 1e3, *hi * 1e3, cpu.empty() ? 0.0 : cpu[cpu.size() / 2] * 1e3, c.iterations);
    }
}

}  // namespace

// The order matters: the filter is set before anything is registered, the pages and their files
// exist before the cases that use them, registration is complete before RunRounds, and the tables
// are printed from its samples.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value already set in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::RoundOptions options;
    // QApplication has already taken its own options out of argc and argv, so what remains is the
    // bench's or an error.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind with position 0 tests for a prefix, and substr then skips its length: 9 characters
        // for --filter= and --rounds=, 12 for --sample-ms=.
        if (a.rfind("--filter=", 0) == 0)
            bench::SetFilter(a.substr(9));
        else if (a.rfind("--rounds=", 0) == 0)
            options.rounds = std::max(1, std::stoi(a.substr(9)));
        else if (a.rfind("--sample-ms=", 0) == 0)
            options.sampleMs = std::stod(a.substr(12));
        else {
            std::fprintf(stderr, "usage: %s [--filter=REGEX] [--rounds=N] [--sample-ms=MS]\n", argv[0]);
            return 2;
        }
    }
    const std::string loadBefore = bench::Load();
    // Files go to memory-backed storage where there is one, so the figures show the
    // encoders and not the disk.
    const QString shm = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/mirabo_bench_XXXXXX") : QString();
    scratch = shm.isEmpty() ? new QTemporaryDir : new QTemporaryDir(shm);
    for (int k = 0; k < 2; ++k) {
        pages[k].image = MakePage(k == 1);
        // The deep copy keeps in-place changes away from image and pristine. It also keeps a copy
        // out of the timings, since a QImage that shares its pixels is duplicated in full on the
        // first write.
        pages[k].handle = imaging::Store(pages[k].image.copy());
        pages[k].pristine = imaging::Store(pages[k].image);
        pages[k].jpeg = ScratchFile(k ? "page_colour.jpg" : "page_grey.jpg");
        pages[k].bmp = ScratchFile(k ? "page_colour.bmp" : "page_grey.bmp");
        // The files are written from the untouched page, before any case has run.
        ImgKitJpegFileSave(pages[k].jpeg, pages[k].pristine, "", "", 75, 0);
        ImgKitBmpFileSave(pages[k].bmp, pages[k].pristine, "", "", 0);
    }
    bench::InitVips(argv[0]);
    bench::InitMagick(argv[0], scratch->path().toStdString());
    // Both elements are made at once, so a reference to the first stays valid while the second is
    // filled. The vector lives until the end of main, past the rounds.
    std::vector<bench::PageData> data(2);
    for (int k = 0; k < 2; ++k) {
        RegisterOurs(k);
        QFile jpeg(pages[k].jpeg);
        jpeg.open(QIODevice::ReadOnly);
        const QByteArray bytes = jpeg.readAll();
        // Holds a bare pointer into the page's image, which therefore must not be changed or
        // replaced until the rounds are over. The encoded bytes are those of the file our own JPEG
        // load case reads.
        data[size_t(k)] = {pages[k].image.constBits(), long(pages[k].image.bytesPerLine()), k ? 3 : 1, kKind[k],
                           std::vector<unsigned char>(bytes.begin(), bytes.end())};
        bench::RegisterVips(data[size_t(k)]);
        bench::RegisterMagick(data[size_t(k)]);
        bench::RegisterTurbo(data[size_t(k)]);
    }
    if (bench::Selected("outline/grey/vips") || bench::Selected("outline/grey/magick")) CheckOutlines(data);
    QWidget window;
    window.resize(kDisplayW, kDisplayH);
    window.show();
    // Lets the window's show and first paint be handled now, so they do not land in the first
    // display sample.
    QApplication::processEvents();
    RegisterDisplay(&window);
    RegisterMachine();
    bench::RegisterCopierCases();
    bench::RunRounds(options);
    PrintTables(loadBefore);
    bench::PrintCopierTables();
    // Comes after RunRounds because the load and save cases use the directory until then.
    delete scratch;
    return 0;
}

// ImageMagick (MagickCore) doing the same work as the imaging layer on the same page.
#include "bench_common.h"

#ifdef HAVE_MAGICK
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <magick/MagickCore.h>
#include <memory>

namespace bench {

namespace {

// Encodes the image in memory and hands back a copy of the bytes, so the library's own buffer can
// be released here. It writes the format's name into the image itself, which the save cases share;
// each call sets it again before encoding, so their order does not matter. A failed encoding gives
// an empty vector.
std::vector<unsigned char> ToBlob(Image* image, const char* format)
{
    ImageInfo* info = AcquireImageInfo();
    info->quality = 75;
    std::strcpy(image->magick, format);
    std::strcpy(info->magick, format);
    ExceptionInfo* e = AcquireExceptionInfo();
    size_t len = 0;
    auto* data = static_cast<unsigned char*>(ImageToBlob(info, image, &len, e));
    // On failure data is null and the length is taken as 0, so the range is empty whatever len
    // holds.
    std::vector<unsigned char> blob(data, data + (data ? len : 0));
    RelinquishMagickMemory(data);
    DestroyExceptionInfo(e);
    DestroyImageInfo(info);
    return blob;
}

// The outline as ours: 255 − min(255, |the Laplacian|). The convolution clamps at 0, so
// |x| is the sum of the Laplacian and of its negation, each clamped, then negated.
Image* Outline(Image* in, ExceptionInfo* e)
{
    // The weights sum to 0, so a flat area gives 0 and ends up white. A pixel of 100 among eight
    // neighbours of 90 gives 800 − 720 = 80 here and −80, clamped to 0, with the other kernel; the
    // sum of 80 is negated to 175.
    const double up[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const double down[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    Image* plus = ConvolveImage(in, 3, up, e);
    Image* minus = ConvolveImage(in, 3, down, e);
    // Either convolution can fail alone, so the one that succeeded is released before giving up.
    if (!plus || !minus) {
        if (plus) DestroyImage(plus);
        if (minus) DestroyImage(minus);
        return nullptr;
    }
    // Adds into plus in place. At each sample at least one of the two is 0, so the sum is the
    // larger of them.
    CompositeImage(plus, PlusCompositeOp, minus, 0, 0);
    DestroyImage(minus);
    NegateImage(plus, MagickFalse);
    return plus;
}

}  // namespace

// Gives the outline's raw samples, so that pixels can be compared and not only times. Rows follow
// one another without padding, kW × channels bytes each; an empty vector means that a step failed.
std::vector<unsigned char> MagickOutline(const PageData& page)
{
    ExceptionInfo* e = AcquireExceptionInfo();
    const char* map = page.channels == 3 ? "RGB" : "I";
    // ConstituteImage takes no row length, so the page's rows must lie in memory without padding.
    Image* in = ConstituteImage(size_t(kW), size_t(kH), map, CharPixel, page.data, e);
    std::vector<unsigned char> bytes;
    if (Image* out = in ? Outline(in, e) : nullptr) {
        bytes.resize(size_t(kW) * kH * size_t(page.channels));
        if (!ExportImagePixels(out, 0, 0, size_t(kW), size_t(kH), map, CharPixel, bytes.data(), e)) bytes.clear();
        DestroyImage(out);
    }
    if (in) DestroyImage(in);
    DestroyExceptionInfo(e);
    return bytes;
}

// Must run before any other use of the library, and scratch must be an existing directory. The
// unnamed stream closes at the end of its statement, so the policy file is complete before the
// library starts.
void InitMagick(const char* argv0, const std::string& scratch)
{
    // A policy file found first on the configure path gives the resource limits; the
    // system's other policies still apply.
    std::ofstream(scratch + "/policy.xml") << "<policymap>\n"
                                              "  <policy domain=\"resource\" name=\"memory\" value=\"16GiB\"/>\n"
                                              "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
                                              "  <policy domain=\"resource\" name=\"area\" value=\"16GP\"/>\n"
                                              "  <policy domain=\"resource\" name=\"disk\" value=\"0\"/>\n"
                                              "</policymap>\n";
    // Set before MagickCoreGenesis, so that the path is in place when the library looks for its
    // configuration; the 1 replaces a value already in the environment.
    setenv("MAGICK_CONFIGURE_PATH", scratch.c_str(), 1);
    MagickCoreGenesis(argv0, MagickFalse);
}

std::string MagickSetup()
{
    // Shifting by 20 bits turns bytes into MiB: 17179869184 becomes 16384. The thread limit is a
    // plain count and is printed unshifted.
    auto mib = [](ResourceType t) { return std::to_string(GetMagickResourceLimit(t) >> 20); };
    return std::string(GetMagickVersion(nullptr)) + ", " + std::to_string(GetMagickResourceLimit(ThreadResource)) +
           " threads, pixel cache in memory (limits: memory " + mib(MemoryResource) + " MiB, map " + mib(MapResource) +
           " MiB, disk " + mib(DiskResource) + " MiB: nothing spills to a file, a spill would fail)";
}

// Makes one input image that all the bodies share. They keep its bare pointer and run after this
// function has returned, so it is not destroyed here. If it can't be made, no case is registered.
void RegisterMagick(const PageData& page)
{
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* in = ConstituteImage(size_t(kW), size_t(kH), page.channels == 3 ? "RGB" : "I", CharPixel, page.data, ex);
    DestroyExceptionInfo(ex);
    if (!in) return;
    const std::string kind = page.kind;
    // Wraps an operation as a timed body. The operation must return a new image or null, never its
    // input: the result is destroyed after every iteration, and the input is needed again.
    auto returning = [in](std::function<Image*(Image*, ExceptionInfo*)> op) {
        return [in, op] {
            ExceptionInfo* e = AcquireExceptionInfo();
            Image* out = op(in, e);
            if (out)
                DestroyImage(out);
            else
                Fail();
            DestroyExceptionInfo(e);
        };
    };
    auto convolve = [&](std::vector<double> kernel) {
        // The kernel is captured by value, so its data lives as long as the registered body.
        return returning([kernel](Image* i, ExceptionInfo* e) { return ConvolveImage(i, 3, kernel.data(), e); });
    };
    // The density of slider position 2: every sample times 0.7, a point operation on a
    // copy, as the adjustment makes a new image.
    Register("density/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        // EvaluateImage changes its image in place, so it works on a clone; on the shared input
        // the factor would pile up from one iteration to the next. The two zeros keep the size.
        Image* o = CloneImage(i, 0, 0, MagickTrue, e);
        if (o) EvaluateImage(o, MultiplyEvaluateOperator, 0.7, e);
        return o;
    }));
    Register("negative/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        Image* o = CloneImage(i, 0, 0, MagickTrue, e);
        if (o) NegateImage(o, MagickFalse);
        return o;
    }));
    Register("mirror/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) { return FlopImage(i, e); }));
    Register("mosaic/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        // Shrinking averages each block into one pixel, and sampling back repeats that pixel
        // without blending. The divisions drop a remainder, but the second step restores exactly
        // kW × kH.
        Image* s = ScaleImage(i, kW / 8, kH / 8, e);
        Image* o = SampleImage(s, kW, kH, e);
        DestroyImage(s);
        return o;
    }));
    // The weights sum to 1, so a flat area keeps its level: −100 + 100 + 100 = 100.
    Register("emboss/" + kind + "/magick", convolve({-1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The weights sum to 16/16, which keeps the brightness; the point in "16." avoids an integer
    // division that would make them all 0.
    Register("blur/" + kind + "/magick",
             convolve({1 / 16., 2 / 16., 1 / 16., 2 / 16., 4 / 16., 2 / 16., 1 / 16., 2 / 16., 1 / 16.}));
    Register("outline/" + kind + "/magick", returning(Outline));
    Register("resize/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        return ResizeImage(i, kResizeW, kResizeH, TriangleFilter, 1.0, e);
    }));
    for (const char* format : {"JPEG", "BMP3"}) {
        const std::string op = std::strcmp(format, "JPEG") == 0 ? "jpeg" : "bmp";
        Register(op + " save/" + kind + "/magick", [in, format] {
            if (ToBlob(in, format).empty()) Fail();
        });
        // Encoded once at registration, outside the timed body, so the load case measures decoding
        // alone.
        auto blob = std::make_shared<std::vector<unsigned char>>(ToBlob(in, format));
        Register(op + " load/" + kind + "/magick", [blob, format] {
            ImageInfo* info = AcquireImageInfo();
            // Names the decoder for the blob, which has no file name to tell its format.
            std::strcpy(info->magick, format);
            ExceptionInfo* e = AcquireExceptionInfo();
            Image* out = BlobToImage(info, blob->data(), blob->size(), e);
            if (out)
                DestroyImage(out);
            else
                Fail();
            DestroyExceptionInfo(e);
            DestroyImageInfo(info);
        });
    }
}

}  // namespace bench

#else
namespace bench {
void InitMagick(const char*, const std::string&) {}
void RegisterMagick(const PageData&) {}
std::vector<unsigned char> MagickOutline(const PageData&) { return {}; }
std::string MagickSetup() { return "ImageMagick not built in"; }
}  // namespace bench
#endif

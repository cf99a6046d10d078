// ImageMagick (MagickCore) doing the same work as the imaging layer on the same page.
#include "bench_common.h"

#ifdef HAVE_MAGICK
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <cstring>
#include <memory>

namespace bench {

namespace {

std::vector<unsigned char> ToBlob(Image* image, const char* format)
{
    ImageInfo* info = AcquireImageInfo();
    info->quality = 75;
    std::strcpy(image->magick, format);
    std::strcpy(info->magick, format);
    ExceptionInfo* e = AcquireExceptionInfo();
    size_t len = 0;
    auto* data = static_cast<unsigned char*>(ImageToBlob(info, image, &len, e));
    std::vector<unsigned char> blob(data, data + (data ? len : 0));
    RelinquishMagickMemory(data);
    DestroyExceptionInfo(e);
    DestroyImageInfo(info);
    return blob;
}

}  // namespace

void InitMagick(const char* argv0) { MagickCoreGenesis(argv0, MagickFalse); }

void RegisterMagick(const PageData& page)
{
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* in = ConstituteImage(size_t(kW), size_t(kH), page.channels == 3 ? "RGB" : "I", CharPixel, page.data, ex);
    DestroyExceptionInfo(ex);
    if (!in) return;
    const double bytes = double(page.bpl) * kH;
    const std::string kind = page.kind;
    auto returning = [in](std::function<Image*(Image*, ExceptionInfo*)> op) {
        return [in, op] {
            ExceptionInfo* e = AcquireExceptionInfo();
            Image* out = op(in, e);
            if (out) DestroyImage(out);
            DestroyExceptionInfo(e);
        };
    };
    auto convolve = [&](std::vector<double> kernel) {
        return returning([kernel](Image* i, ExceptionInfo* e) { return ConvolveImage(i, 3, kernel.data(), e); });
    };
    // The density of slider position 2: every sample times 0.7, a point operation on a
    // copy, as the adjustment makes a new image.
    Register("density/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        Image* o = CloneImage(i, 0, 0, MagickTrue, e);
        if (o) EvaluateImage(o, MultiplyEvaluateOperator, 0.7, e);
        return o;
    }), bytes);
    Register("reverse/" + kind + "/magick", [in] { NegateImage(in, MagickFalse); }, bytes);
    Register("mirror/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) { return FlopImage(i, e); }), bytes);
    Register("mosaic/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        Image* s = ScaleImage(i, kW / 8, kH / 8, e);
        Image* o = SampleImage(s, kW, kH, e);
        DestroyImage(s);
        return o;
    }), bytes);
    Register("emboss/" + kind + "/magick", convolve({-1, 0, 0, 0, 1, 0, 0, 0, 1}), bytes);
    Register("blur/" + kind + "/magick",
             convolve({1 / 16., 2 / 16., 1 / 16., 2 / 16., 4 / 16., 2 / 16., 1 / 16., 2 / 16., 1 / 16.}), bytes);
    Register("outline/" + kind + "/magick", convolve({-1, -1, -1, -1, 8, -1, -1, -1, -1}), bytes);
    Register("resize/" + kind + "/magick", returning([](Image* i, ExceptionInfo* e) {
        return ResizeImage(i, kResizeW, kResizeH, TriangleFilter, 1.0, e);
    }), bytes);
    for (const char* format : {"JPEG", "BMP3"}) {
        const std::string op = std::strcmp(format, "JPEG") == 0 ? "jpeg" : "bmp";
        Register(op + " save/" + kind + "/magick", [in, format] { benchmark::DoNotOptimize(ToBlob(in, format)); }, bytes);
        auto blob = std::make_shared<std::vector<unsigned char>>(ToBlob(in, format));
        Register(op + " load/" + kind + "/magick", [blob, format] {
            ImageInfo* info = AcquireImageInfo();
            std::strcpy(info->magick, format);
            ExceptionInfo* e = AcquireExceptionInfo();
            Image* out = BlobToImage(info, blob->data(), blob->size(), e);
            if (out) DestroyImage(out);
            DestroyExceptionInfo(e);
            DestroyImageInfo(info);
        }, bytes);
    }
}

}  // namespace bench

#else
namespace bench {
void InitMagick(const char*) {}
void RegisterMagick(const PageData&) {}
}  // namespace bench
#endif

// libvips doing the same work as the imaging layer on the same page in memory.
#include "bench_common.h"

#ifdef HAVE_VIPS
#include <benchmark/benchmark.h>
#include <memory>
#include <vips/vips.h>

namespace bench {

namespace {

// Runs the pipeline into a fresh memory buffer, as the layer produces its result.
void Run(VipsImage* out)
{
    // Takes over the caller's reference to the image and releases it at the end. A null image
    // means that building the pipeline failed, so bodies can pass their result on without checking
    // it.
    if (!out) return Fail();
    size_t size = 0;
    // libvips works on demand: the operations before this mostly describe the work, and the pixels
    // are computed here.
    void* mem = vips_image_write_to_memory(out, &size);
    if (!mem) Fail();
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
}

// Each result is sum / scale + offset. The caller owns the returned image.
VipsImage* Mask(std::initializer_list<double> v, double scale, double offset)
{
    VipsImage* m = vips_image_new_matrix_from_array(3, 3, std::data(v), int(v.size()));
    vips_image_set_double(m, "scale", scale);
    vips_image_set_double(m, "offset", offset);
    return m;
}

// 255 − min(255, |8·p − Σ of the 8 neighbours|), the edges replicated: the pixels of the
// layer's outline.
VipsImage* Outline(VipsImage* in, VipsImage* laplace)
{
    // Each intermediate is released as soon as the next operation has been built, since that
    // operation holds its own reference. Any failure returns null with nothing left over.
    VipsImage *wide = nullptr, *sum = nullptr, *size = nullptr, *out = nullptr;
    // The sum runs from −2040 to 2040 (8 × 255), which a signed 16-bit sample holds.
    if (vips_cast(in, &wide, VIPS_FORMAT_SHORT, nullptr)) return nullptr;
    const int convolved = vips_conv(wide, &sum, laplace, "precision", VIPS_PRECISION_INTEGER, nullptr);
    g_object_unref(wide);
    if (convolved) return nullptr;
    const int absolute = vips_abs(sum, &size, nullptr);
    g_object_unref(sum);
    if (absolute) return nullptr;
    // Computes 255 − x and clips it to a byte, which supplies the min(255, …): 80 gives 175, while
    // 300 gives −45 and so 0.
    const int inverted = vips_linear1(size, &out, -1, 255, "uchar", TRUE, nullptr);
    g_object_unref(size);
    return inverted ? nullptr : out;
}

}  // namespace

// Gives the outline's raw samples for comparison, or an empty vector on failure.
std::vector<unsigned char> VipsOutline(const PageData& page)
{
    // Wraps the page's memory without copying it, so the page must stay alive while the image is
    // in use.
    VipsImage* in =
        vips_image_new_from_memory(page.data, size_t(page.bpl) * kH, kW, kH, page.channels, VIPS_FORMAT_UCHAR);
    VipsImage* laplace = Mask({-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0);
    VipsImage* out = Outline(in, laplace);
    std::vector<unsigned char> bytes;
    if (out) {
        size_t size = 0;
        auto* mem = static_cast<unsigned char*>(vips_image_write_to_memory(out, &size));
        // Copied into the vector because the buffer belongs to GLib and must go back through
        // g_free.
        if (mem) bytes.assign(mem, mem + size);
        g_free(mem);
        g_object_unref(out);
    }
    g_object_unref(laplace);
    g_object_unref(in);
    return bytes;
}

void InitVips(const char* argv0)
{
    if (VIPS_INIT(argv0)) return;
    vips_cache_set_max(0);  // no cached results between iterations
}

std::string VipsSetup()
{
    return "libvips " + std::string(vips_version_string()) + ", " + std::to_string(vips_concurrency_get()) +
           " threads, operation cache off, every result written to a new buffer";
}

// The input wraps the page's own memory, so the page must outlive the run. The bodies keep bare
// pointers to the input, the masks and the table, which is why none of them is released here.
void RegisterVips(const PageData& page)
{
    VipsImage* in = vips_image_new_from_memory(page.data, size_t(page.bpl) * kH, kW, kH, page.channels, VIPS_FORMAT_UCHAR);
    const std::string kind = page.kind;
    auto conv = [in](VipsImage* mask) {
        return [in, mask] {
            // Starts as null so that a failed operation, whose return code is not read, reaches
            // Run as null and is counted as a failure.
            VipsImage* out = nullptr;
            vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
            Run(out);
        };
    };
    // libvips' floor: a plain copy of the page into a new buffer.
    Register("copy/" + kind + "/vips", [in] {
        VipsImage* o = nullptr;
        vips_copy(in, &o, nullptr);
        Run(o);
    });
    Register("negative/" + kind + "/vips", [in] {
        VipsImage* o = nullptr;
        vips_invert(in, &o, nullptr);
        Run(o);
    });
    Register("mirror/" + kind + "/vips", [in] {
        VipsImage* o = nullptr;
        vips_flip(in, &o, VIPS_DIRECTION_HORIZONTAL, nullptr);
        Run(o);
    });
    Register("mosaic/" + kind + "/vips", [in] {
        VipsImage *s = nullptr, *o = nullptr;
        // Averages each 8 × 8 block into one pixel, which the zoom then repeats 8 times each way.
        vips_shrink(in, &s, 8, 8, nullptr);
        vips_zoom(s, &o, 8, 8, nullptr);
        g_object_unref(s);
        Run(o);
    });
    // The weights sum to 0, so a flat area gives the offset, 128; a difference of 20 between the
    // two corners gives 148 or 108.
    Register("emboss/" + kind + "/vips", conv(Mask({-1, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 128)));
    // The weights sum to 16 and the scale divides by it, so the brightness stays.
    Register("blur/" + kind + "/vips", conv(Mask({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0)));
    // The outline as ours: 255 − min(255, |the Laplacian|), which needs the signed sum, so
    // the page is widened to 16 bits before the convolution.
    VipsImage* laplace = Mask({-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0);
    Register("outline/" + kind + "/vips", [in, laplace] { Run(Outline(in, laplace)); });
    // The density of slider position 2 (factor 0.7) as a 256-entry table.
    {
        unsigned char table[256];
        // The conversion to int cuts the fraction: 255 × 0.7 = 178.5 becomes 178.
        for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(int(b * 0.7));
        // Copied, because the array ends with this block while the body uses the table later. Its
        // single band serves every channel of the page.
        VipsImage* lut = vips_image_new_from_memory_copy(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
        Register("density/" + kind + "/vips", [in, lut] {
            VipsImage* out = nullptr;
            vips_maplut(in, &out, lut, nullptr);
            Run(out);
        });
    }
    Register("resize/" + kind + "/vips", [in] {
        VipsImage* o = nullptr;
        // The first factor is the horizontal one and vscale the vertical, so the two sides may
        // scale differently; the casts avoid integer division.
        vips_resize(in, &o, double(kResizeW) / kW, "vscale", double(kResizeH) / kH, "kernel", VIPS_KERNEL_LINEAR, nullptr);
        Run(o);
    });
    Register("jpeg save/" + kind + "/vips", [in] {
        void* buf = nullptr;
        size_t len = 0;
        // Saving runs the pipeline itself and yields an encoded buffer, so Run is not needed.
        vips_jpegsave_buffer(in, &buf, &len, "Q", 75, nullptr);
        g_free(buf);
    });
    auto file = std::make_shared<std::vector<unsigned char>>(page.jpeg);
    Register("jpeg load/" + kind + "/vips", [file] {
        VipsImage* o = nullptr;
        // The pixels are decoded only in Run, from the buffer that the captured pointer keeps
        // alive.
        vips_jpegload_buffer(file->data(), file->size(), &o, nullptr);
        Run(o);
    });
}

}  // namespace bench

#else
namespace bench {
void InitVips(const char*) {}
void RegisterVips(const PageData&) {}
std::vector<unsigned char> VipsOutline(const PageData&) { return {}; }
std::string VipsSetup() { return "libvips not built in"; }
}  // namespace bench
#endif

// libjpeg-turbo's own interface: the floor for JPEG encoding and decoding.
#include "bench_common.h"

#ifdef HAVE_TURBOJPEG
#include <benchmark/benchmark.h>
#include <memory>
#include <turbojpeg.h>

namespace bench {

// The bodies keep the bare pointer to the page's pixels, so these must outlive the run; the JPEG
// is copied into shared storage instead. Handles are made and destroyed inside the bodies, so
// their cost is part of each time.
void RegisterTurbo(const PageData& page)
{
    const int pf = page.channels == 3 ? TJPF_RGB : TJPF_GRAY;
    const int samp = page.channels == 3 ? TJSAMP_420 : TJSAMP_GRAY;
    const unsigned char* data = page.data;
    const int bpl = int(page.bpl);
    Register("jpeg save/" + page.kind + "/turbojpeg", [data, bpl, pf, samp] {
        tjhandle tj = tjInitCompress();
        // With a null pointer and length 0 the library allocates the output buffer itself, hence
        // tjFree.
        unsigned char* out = nullptr;
        unsigned long len = 0;
        tjCompress2(tj, data, kW, bpl, kH, pf, &out, &len, samp, 75, 0);
        tjFree(out);
        tjDestroy(tj);
    });
    auto file = std::make_shared<std::vector<unsigned char>>(page.jpeg);
    Register("jpeg load/" + page.kind + "/turbojpeg", [file, bpl, pf] {
        tjhandle tj = tjInitDecompress();
        std::vector<unsigned char> result(size_t(bpl) * kH);  // a fresh result, as the others make
        tjDecompress2(tj, file->data(), (unsigned long)file->size(), result.data(), kW, bpl, kH, pf, 0);
        // Nothing reads the decoded pixels, so this keeps the compiler from treating them as
        // unused.
        benchmark::DoNotOptimize(result.data());
        tjDestroy(tj);
    });
}

}  // namespace bench

#else
namespace bench {
void RegisterTurbo(const PageData&) {}
}  // namespace bench
#endif

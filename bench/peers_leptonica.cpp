// leptonica's error diffusion of a grey page to one bit, on a copy of the page made once.
#include "bench_common.h"

#ifdef HAVE_LEPT
#include <leptonica/allheaders.h>
#include <memory>

namespace bench {

void RegisterLeptonicaDither(const unsigned char* data, long bpl, int w, int h, const std::string& kind)
{
    PIX* grey = pixCreate(w, h, 8);
    for (int y = 0; y < h; ++y) {
        l_uint32* line = pixGetData(grey) + y * pixGetWpl(grey);
        for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, data[y * bpl + x]);
    }
    auto page = std::shared_ptr<PIX>(grey, [](PIX* p) { pixDestroy(&p); });
    Register("diffuse/" + kind + "/leptonica", [page] {
        PIX* mono = pixDitherToBinary(page.get());
        if (!mono) Fail();
        pixDestroy(&mono);
    });
}

std::string LeptonicaSetup() { return std::string("leptonica ") + getLeptonicaVersion(); }

}  // namespace bench

#else
namespace bench {
void RegisterLeptonicaDither(const unsigned char*, long, int, int, const std::string&) {}
std::string LeptonicaSetup() { return "leptonica: not installed"; }
}  // namespace bench
#endif

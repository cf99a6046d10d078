// What the benchmark files share: the page, the registration of a timed body, and the
// peers (libvips, ImageMagick, libjpeg-turbo), each in a file of its own because their
// headers clash with Qt's and with the imaging layer's names. Every case makes its result
// as a new image unless its name says "in place".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr int kW = 2480, kH = 3508;              // A4 at 300 dpi
constexpr int kResizeW = 1984, kResizeH = 4209;  // 80 % across, 120 % down

struct PageData {
    const unsigned char* data;  // rows of `bpl` bytes, no gaps for these widths
    long bpl;
    int channels;  // 1 grey, 3 RGB
    std::string kind;
    std::vector<unsigned char> jpeg;  // the page as a JPEG file (quality 75)
};

// Registers a case "operation/kind/implementation" that runs `body` once an iteration
// (rounds.h runs them). A body whose result is missing calls Fail().
void Register(const std::string& name, std::function<void()> body);
void Fail();

// The peers, each set up once; a line that says how each is configured.
void InitVips(const char* argv0);
void RegisterVips(const PageData& page);
std::string VipsSetup();
// ImageMagick reads a resource policy written into `scratch`, whose limits let it keep
// every image in memory (Debian's own policy caps the pixel cache at 256 MiB); disk is 0,
// so an image that would spill to a file fails and shows as failed instead.
void InitMagick(const char* argv0, const std::string& scratch);
void RegisterMagick(const PageData& page);
std::string MagickSetup();
void RegisterTurbo(const PageData& page);
// The peers' outline of the page (rows without gaps), to compare with ours; empty when the
// peer is not built in or failed.
std::vector<unsigned char> VipsOutline(const PageData& page);
std::vector<unsigned char> MagickOutline(const PageData& page);
// leptonica's pixDitherToBinary on a grey page of w × h, as "diffuse/<kind>/leptonica".
void RegisterLeptonicaDither(const unsigned char* data, long bpl, int w, int h, const std::string& kind);
std::string LeptonicaSetup();

// The copier's kernels (copier_cases.cpp) and their tables.
void RegisterCopierCases();
void PrintCopierTables();

}  // namespace bench

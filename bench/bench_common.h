// What the benchmark files share: the page, the registration of a timed body, and the
// peers (libvips, ImageMagick, libjpeg-turbo), each in a file of its own because their
// headers clash with Qt's and with the imaging layer's names.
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

// Registers a benchmark "operation/kind/implementation" that runs `body` once an iteration.
void Register(const std::string& name, std::function<void()> body, double bytes);

void InitVips(const char* argv0);
void RegisterVips(const PageData& page);
void InitMagick(const char* argv0);
void RegisterMagick(const PageData& page);
void RegisterTurbo(const PageData& page);

}  // namespace bench

// The imaging layer's own small configuration: the scanner chosen in the device list and
// the last choices of the scan dialog. It lives in the user's configuration folder as
// mirabo/scanner.conf ($XDG_CONFIG_HOME, else ~/.config), apart from the program's
// settings file.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QString>

namespace imaging {

struct ScannerConfig {
    sane::DeviceInfo device;  // empty name: none chosen
    sane::Source source = sane::Source::Flatbed;  // chosen with the device
    int dialogMode = 2;       // 0 black and white, 1 grey, 2 colour
    int dialogDpi = 150;
};

QString ScannerConfigPath();
ScannerConfig LoadScannerConfig();
bool SaveScannerConfig(const ScannerConfig& config);

}  // namespace imaging

// The scanner process's side of scanning: every SANE call of the program is made here, in
// a process of its own, so that a driver that hangs, crashes or dies holding a lock takes
// only that process with it. The page image is the one the device sent (Mono, Grayscale8
// or RGB888); its mode's form is made by the program.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <functional>
#include <utility>
#include <vector>

namespace imaging::sane::driver {

using Overrides = std::vector<std::pair<QString, QString>>;

std::vector<DeviceInfo> ListDevices();
ScanResult Scan(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides);
FeederResult ScanFeeder(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides,
                        const std::function<bool(ScanResult&&)>& page);
std::vector<Source> SourcesOf(const DeviceInfo& device);
// Closes the device and ends SANE.
void Shutdown();

}  // namespace imaging::sane::driver

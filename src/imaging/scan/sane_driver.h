// The scanner process's side of scanning: every SANE call of the program is made here, in
// a process of its own, so that a driver that hangs, crashes or dies holding a lock takes
// only that process with it. The page image is the one the device sent (Mono, Grayscale8
// or RGB888); its mode's form is made by the program. A scan gives its answer before the
// device is stopped, ended or closed: the program has its result at once, whatever the
// driver does after.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <functional>
#include <utility>
#include <vector>

namespace imaging::sane::driver {

using Overrides = std::vector<std::pair<QString, QString>>;

std::vector<DeviceInfo> ListDevices();
void Scan(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides,
          const std::function<void(ScanResult&&)>& answer);
void ScanFeeder(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides,
                const std::function<bool(ScanResult&&)>& page, const std::function<void(const FeederResult&)>& answer);
std::vector<OfferedSource> SourcesOf(const DeviceInfo& device);
// Closes the device and ends SANE.
void Shutdown();

}  // namespace imaging::sane::driver

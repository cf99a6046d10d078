// A scan or a device listing run on a worker thread while the caller waits in the
// progress window.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <vector>

class QWidget;

namespace imaging {

// The texts of the progress window of a scan.
QString ScanCaption();   // "スキャン中"
QString ScanMessage();   // "原稿を読み込んでいます…"

// A cancel that the scanner process has not answered after this long ends that process:
// the window closes and the scan fails with Status::Abandoned.
constexpr int kAbandonAfterMs = sane::kAnswerAfterCancelMs;

// Scans while the caller waits in the progress window. When the remembered scanner is not
// found, the user is told once in a run which one is used instead, before it is used.
sane::ScanResult ScanWithProgress(QWidget* parent, const sane::ScanRequest& request,
                                  const QString& caption, const QString& message);

// For scans that do not go through ScanWithProgress (the feeder): tells, once in a run,
// when the remembered scanner is not found and which one is used instead, then lets the
// request use it.
void CheckRememberedDevice(QWidget* parent, sane::ScanRequest* request);

// "maker model (name)", or the name alone.
QString DeviceLabel(const sane::DeviceInfo& device);
// The next missing remembered scanner is told again (tests).
void ForgetDeviceGoneNotice();

// The devices found; the window appears only when probing takes long.
std::vector<sane::DeviceInfo> ListDevicesWithProgress(QWidget* parent);

// The sources a device offers (opening it); the window appears only when that takes long.
std::vector<sane::OfferedSource> SourcesWithProgress(QWidget* parent, const sane::DeviceInfo& device);

}  // namespace imaging

// A scan or a device listing run on a worker thread while the caller waits in the
// progress window.
#pragma once

#include "imaging/sane_scanner.h"

#include <vector>

class QWidget;

namespace imaging {

// The texts of the progress window of a scan.
QString ScanCaption();   // "スキャン中"
QString ScanMessage();   // "原稿を読み込んでいます…"

sane::ScanResult ScanWithProgress(QWidget* parent, const sane::ScanRequest& request,
                                  const QString& caption, const QString& message);

// The devices found; the window appears only when probing takes long.
std::vector<sane::DeviceInfo> ListDevicesWithProgress(QWidget* parent);

// The sources a device offers (opening it); the window appears only when that takes long.
std::vector<sane::Source> SourcesWithProgress(QWidget* parent, const sane::DeviceInfo& device);

}  // namespace imaging

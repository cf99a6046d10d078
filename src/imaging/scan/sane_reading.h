// Reading a page from an open device: the options set for the request, every frame read
// into the page, a failed or cancelled scan stopped where the backend's threads allow.
#pragma once

#include "imaging/scan/sane_options.h"
#include "imaging/scan/sane_session.h"
#include "imaging/scan/scan_rows.h"

#include <QRectF>

namespace imaging::sane {

struct Prepared {
    double dpi = 0;
    QRectF area;  // inches
    QRectF bed;   // inches
};

// Sets source, mode, depth, resolution and area (a device may lack any of them), then the
// overrides; returns what the device took.
Prepared prepare(Session& s, const ScanRequest& r, const std::vector<std::pair<QString, QString>>& overrides);

// One try: start, read every frame into the page. The device is left started on failure.
Status scanOnce(Session& s, ScanProgress& progress, PageAssembler& page);

// Stops a scan that failed or was cancelled, once the backend's threads are safe to stop:
// gone, or else asleep where it is safe (at once when they are already).
void cancelScan(Session& s);

}  // namespace imaging::sane

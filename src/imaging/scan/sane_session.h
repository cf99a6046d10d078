// The SANE session: the library started once, the one open device and the scan or listing
// that uses it, the device list and the opening of a device.
#pragma once

#include "imaging/scan/backend_threads.h"
#include "imaging/scan/sane_scanner.h"

#include <QString>
#include <mutex>
#include <sane/sane.h>
#include <vector>

namespace imaging::sane {

// The one open device of the scanner process and the scan or listing that uses it; a
// driver that does not come back is the process's end, not the program's.
struct Session {
    std::mutex lock;               // held by a scan or a listing from start to end
    SANE_Handle handle = nullptr;  // the open device
    QString handleName;
    DeviceInfo handleInfo;
    ThreadIds backendThreads;  // the threads the last sane_start started
};

// The process's session.
Session& session();

bool ensureInit();
// Ends the library's session, with the device closed before.
void exitSane();
void closeDevice(Session& s);
std::vector<DeviceInfo> listDevices();

inline bool wantsRetry(Status st) { return st == Status::DeviceBusy; }

// Sleeps in short steps; false when the scan was cancelled meanwhile.
bool pause(ScanProgress& p, int ms);

Status openDevice(Session& s, const QString& name, ScanProgress& progress);

struct Opened {
    Status status = Status::NoDevice;
    DeviceInfo device;  // the device chosen, also when it is not open (DeviceGone)
};

// Finds the device asked for (or the one still open) and opens it. Good, or NoDevice,
// DeviceGone, CannotOpen or Cancelled with the
// device closed.
Opened openRequested(Session& s, const ScanRequest& request, ScanProgress& progress);

}  // namespace imaging::sane

// The SANE session: the library started once, the one open device and the scan or listing
// that uses it, the device list and the opening of a device.
#pragma once

#include "imaging/scan/backend_threads.h"
#include "imaging/scan/sane_scanner.h"

#include <sane/sane.h>

#include <QString>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace imaging::sane {

// One open device and the scan or listing that uses it; calls into SANE for its handle
// are made only by the worker that holds its lock. A session whose worker does not come
// back from the driver is given up (Abandon): it keeps its lock and its handle, and the
// next scan starts a new session that opens the device afresh.
struct Session {
    std::mutex lock;                 // held by a scan or a listing from start to end
    SANE_Handle handle = nullptr;    // the open device
    QString handleName;
    DeviceInfo handleInfo;
    ThreadIds backendThreads;        // the threads the last sane_start started
    // Guarded by the registry's lock.
    ScanProgress* running = nullptr;
    bool abandoned = false;
};

struct Registry {
    std::mutex lock;                 // held briefly, never across a SANE call
    std::shared_ptr<Session> current = std::make_shared<Session>();
    std::vector<std::pair<QString, QString>> overrides;
    int stuck = 0;                   // sessions given up whose worker is still in the driver
    std::mutex initLock;
    bool initialised = false;        // guarded by initLock
};

// Never destroyed: a worker given up may come back from the driver while the program ends.
Registry& registry();

std::shared_ptr<Session> currentSession(ScanProgress* progress);

// Ends a worker's use of its session; true when the session was given up meanwhile.
bool leaveSession(const std::shared_ptr<Session>& s);

bool ensureInit();
void closeDevice(Session& s);
std::vector<DeviceInfo> listDevices();

inline bool wantsRetry(SANE_Status st) { return st == SANE_STATUS_DEVICE_BUSY; }

// Sleeps in short steps; false when the scan was cancelled meanwhile.
bool pause(ScanProgress& p, int ms);

SANE_Status openDevice(Session& s, const QString& name, ScanProgress& progress);

struct Opened {
    int status = kStatusNoDevice;
    DeviceInfo device;  // the device chosen, also when it is not open (kStatusDeviceGone)
};

// Finds the device asked for (or the one still open) and opens it. SANE_STATUS_GOOD, or
// kStatusNoDevice, kStatusDeviceGone, kStatusCannotOpen or SANE_STATUS_CANCELLED with the
// device closed.
Opened openRequested(Session& s, const ScanRequest& request, ScanProgress& progress);

}  // namespace imaging::sane

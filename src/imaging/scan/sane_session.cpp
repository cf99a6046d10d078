/*
 * Keeps the SANE library running and at most one device open from request to request. A request
 * enters through openRequested, which starts the library if needed, then either reuses the open
 * device or lists the devices, chooses one and opens it. The handle, its name and its description
 * sit together in the shared Session, and nothing here takes its lock, so the caller has to hold
 * it. closeDevice comes before exitSane, which does not touch the Session.
 */
#include "imaging/scan/sane_session.h"

#include "imaging/timed_wait.h"

namespace imaging::sane {

Session& session()
{
    static Session s;
    return s;
}

namespace {

bool initialised = false;  // guarded by the session's lock

}  // namespace

// A failed start leaves the flag false, so the next call tries sane_init again.
bool ensureInit()
{
    if (initialised) return true;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    initialised = true;
    return true;
}

void exitSane()
{
    if (!initialised) return;
    sane_exit();
    initialised = false;
}

// Does nothing without an open device, so openRequested can call it after a failed openDevice that
// has closed the old one already.
void closeDevice(Session& s)
{
    if (!s.handle) return;
    sane_close(s.handle);
    s.handle = nullptr;
    s.handleName.clear();
    s.handleInfo = {};
}

std::vector<DeviceInfo> listDevices()
{
    std::vector<DeviceInfo> out;
    if (!ensureInit()) return out;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list stays SANE's property,
    // so its strings are copied out.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        out.push_back({QString::fromUtf8(d->name ? d->name : ""), QString::fromUtf8(d->vendor ? d->vendor : ""),
                       QString::fromUtf8(d->model ? d->model : ""), QString::fromUtf8(d->type ? d->type : "")});
    }
    return out;
}

bool pause(ScanProgress& p, int ms)
{
    return !WaitUntil([&p] { return p.cancelled.load(); }, ms, std::chrono::milliseconds(25));
}

Status openDevice(Session& s, const QString& name, ScanProgress& progress)
{
    if (s.handle && s.handleName == name) return Status::Good;
    closeDevice(s);
    SANE_Status st = SANE_STATUS_GOOD;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        SANE_Handle h = nullptr;
        st = sane_open(name.toUtf8().constData(), &h);
        if (st == SANE_STATUS_GOOD && h) {
            s.handle = h;
            s.handleName = name;
            return Status::Good;
        }
        // Only a busy device is tried again: four tries with three pauses of 250 ms between them,
        // and none after the last.
        if (!wantsRetry(StatusOf(st)) || attempt == kBusyAttempts || !pause(progress, kBusyPauseMs)) break;
    }
    // Good here means that sane_open reported success but gave no handle; Invalid keeps the caller
    // from taking that for an open device.
    return st == SANE_STATUS_GOOD ? Status::Invalid : StatusOf(st);
}

Opened openRequested(Session& s, const ScanRequest& request, ScanProgress& progress)
{
    if (!ensureInit()) return {};
    if (s.handle && (request.device.name.isEmpty() || request.device.name == s.handleName)) {
        // The device of the last scan is still open: no probing (network backends take
        // seconds). A device that went away fails at its start and is closed.
        return {Status::Good, s.handleInfo};
    }
    const std::vector<DeviceInfo> devices = listDevices();
    const DeviceChoice choice = ChooseDevice(devices, request.device.name, request.device.vendor, request.device.model);
    if (choice.index < 0) return {};
    Opened out{Status::Good, devices[size_t(choice.index)]};
    if (!choice.remembered && !request.acceptOtherDevice) {
        out.status = Status::DeviceGone;  // said before another is used
        return out;
    }
    if (const Status status = openDevice(s, out.device.name, progress); status != Status::Good) {
        closeDevice(s);
        out.status = status == Status::Cancelled ? status : Status::CannotOpen;
        return out;
    }
    // openDevice records only the handle and its name; this description is what the shortcut above
    // returns at the next scan.
    s.handleInfo = out.device;
    return out;
}

}  // namespace imaging::sane

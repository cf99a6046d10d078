// Scanning through SANE, in a scanner process of the program's own (sane_driver.h): the
// program loads no driver. The process is started on first need and kept for the run;
// the chosen device stays open in it between scans and is closed after any failure, so
// that the next scan opens it afresh. Every function here may block (device probing,
// reading) and is meant for a worker thread; requests are served one at a time.
// CancelScan may be called from any thread at any time. A scanner process that does not
// answer within kAnswerAfterCancelMs of a cancel, that dies or that sends what is not a
// message of ours is ended, the request fails with Status::Abandoned, and the next request
// starts another.
#pragma once

#include "imaging/scan/scan_frame.h"
#include "imaging/scan/scan_status.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace imaging::sane {

// The largest scan accepted is MaxImageBytes() (memory_limit.h), for the device's data of
// a frame and for the page image alike: A4 at 600 dpi in 24-bit colour is 104 million
// bytes, A3 at 600 dpi 209 million.

// A busy device is tried this many times in all, this far apart, before the scan fails.
constexpr int kBusyAttempts = 4;
constexpr int kBusyPauseMs = 250;

struct DeviceInfo {
    QString name;    // e.g. "genesys:libusb:001:004"; changes with the USB port
    QString vendor;
    QString model;
    QString type;
};

// Where the device takes the page from: the glass, or the document feeder (one side or
// both sides of each sheet).
enum class Source { Flatbed = 0, Feeder = 1, FeederDuplex = 2 };

struct ScanRequest {
    DeviceInfo device;       // the remembered choice (ChooseDevice); empty for the first
    Mode mode = Mode::Color;
    double dpi = 0;
    QRectF areaInches;       // from the top-left of the bed; ignored when wholeBed
    bool wholeBed = false;
    Source source = Source::Flatbed;  // set on devices that offer a choice of source
    // When the remembered device is not found: false fails with Status::DeviceGone (and
    // result.device the one that would be used), true scans on the first device found.
    bool acceptOtherDevice = false;
};

struct ScanResult {
    Status status = Status::NoDevice;  // Good only when a whole image arrived
    QImage image;                 // Mono (0 black, 1 white), Grayscale8 or RGB888 by mode
    DeviceInfo device;            // the device that scanned
    double dpi = 0;               // the resolution the device used
    QRectF areaInches;            // the area the device used, from the top-left of the bed
    QRectF bedInches;             // the device's whole bed
    int attempts = 0;             // tries of sane_start, more than one for a busy device
};

// Progress of a running scan in thousandths, for a progress bar; -1 while unknown.
struct ScanProgress {
    std::atomic<int> permille{-1};
    std::atomic<bool> cancelled{false};
};

// The devices SANE finds now.
std::vector<DeviceInfo> ListDevices();

// Scans one page; progress is reported and the cancel flag is tested between reads.
ScanResult Scan(const ScanRequest& request, ScanProgress& progress);

// Asks the running scan to stop: the scanner process sees the flag between two reads,
// cancels the device and gives up.
void CancelScan(ScanProgress& progress);

// How long the scanner process has to answer a cancel before it is ended.
constexpr int kAnswerAfterCancelMs = 3000;

// The scanner process's id while it runs, else 0 (tests).
int ScannerProcessId();

// Closes the device, ends the SANE session and the scanner process; the next call starts
// them anew (and the configuration is read again, from the environment of that time).
// Called at the end of the program.
void Shutdown();

// A source a device offers, with the name its driver gives it (empty for a device without
// a choice of source).
struct OfferedSource {
    Source source = Source::Flatbed;
    QString driverName;
    bool operator==(const OfferedSource&) const = default;
};

// The sources a device offers, in the order flatbed, feeder, both sides; a device without
// a choice of source is a flatbed. Empty when the device cannot be opened.
std::vector<OfferedSource> OfferedSourcesOf(const DeviceInfo& device);
std::vector<Source> SourcesOf(const DeviceInfo& device);

// The result of a stack scanned from the feeder.
struct FeederResult {
    // NoDocs when the feeder ran empty (the normal end), Cancelled when stopped, another
    // status for a failure.
    Status status = Status::NoDevice;
    int pages = 0;  // the pages handed over
};

// Scans the pages of the document feeder one after another, one start each, until the
// device reports the feeder empty. Each whole page is handed to `page` on this thread,
// which returns false to stop; the scanner process waits for that answer before it
// reads the next page. The cancel flag
// stops the page being read; that page is not handed over.
FeederResult ScanFeeder(const ScanRequest& request, ScanProgress& progress,
                        const std::function<bool(ScanResult&&)>& page);

// Option values set on the device after ours at each scan, by option name ("source" →
// "ADF", "read-return-value" → "SANE_STATUS_JAMMED"): device-specific presets, and the
// way the tests drive SANE's test backend. Values are text: "true"/"false" for booleans,
// decimals for numbers.
void SetOptionOverrides(std::vector<std::pair<QString, QString>> overrides);

// ----- The rules behind a scan, as pure functions -----

// The mode name to ask for among those a device offers; empty when none fits.
// Line art takes only a real one-bit mode (a halftone is not accepted: grey thresholded
// by us gives cleaner text).
QString ChooseModeName(const QStringList& offered, Mode mode);

// The resolution nearest to dpi that a range (min, max, quant; quant 0 for any value) or a
// list of values offers; ties go to the higher value. Values ≤ 0 in a list are skipped.
double SnapToRange(double dpi, double min, double max, double quant);
double SnapToList(double dpi, const std::vector<double>& offered);

// The device to use: the one of the remembered name, else the first of the remembered
// vendor and model (its name changed), else the first.
struct DeviceChoice {
    int index = -1;          // -1 for an empty list
    bool remembered = true;  // it is the remembered one (true when none is remembered)
};
DeviceChoice ChooseDevice(const std::vector<DeviceInfo>& devices, const QString& name,
                          const QString& vendor, const QString& model);

// What a device's name for a source means; none for a source that is not a page (film,
// transparency units).
std::optional<Source> ClassifySource(const QString& name);
// The name to ask for among those a device offers; empty when none fits.
QString ChooseSourceName(const QStringList& offered, Source source);

}  // namespace imaging::sane

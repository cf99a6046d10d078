// The program's side of the scanner process (the functions of sane_scanner.h), and how it
// reads the answer to a scan.
#pragma once

#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_wire.h"

namespace imaging::sane {

// The largest status a scanner process may answer with.
constexpr int32_t kLargestStatus = 1000;

// The result of a ScanDone message, its page mapped in the form of `mode`; false when the
// message is not one of ours (its page refused before anything is mapped).
bool ReadScanDone(const wire::Message& m, Mode mode, ScanResult* result);

}  // namespace imaging::sane

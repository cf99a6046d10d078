// The statuses of a scan: SANE's own codes (all below 100) and these of our own.
#pragma once

namespace imaging::sane {

// Failure codes of our own, beside SANE's status codes (which are all below 100).
constexpr int kStatusNoDevice = 101;   // no scanner found
constexpr int kStatusIncomplete = 102; // the device stopped before the whole image arrived
constexpr int kStatusTooLarge = 103;   // beyond MaxImageBytes(), or the memory is not there
constexpr int kStatusBadRequest = 104; // an empty area, an unknown kind, a NaN
constexpr int kStatusCannotOpen = 105; // the scanner was found but could not be opened
constexpr int kStatusAbandoned = 106;  // the scanner process was ended: no answer to a cancel, died, or broke the protocol
constexpr int kStatusDeviceGone = 107; // the remembered scanner is not there (see ScanRequest)

}  // namespace imaging::sane

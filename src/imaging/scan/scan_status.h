// The statuses of a scan inside the imaging layer: SANE's own codes, with the same values,
// and failures of our own. The program sees them as integers (ScanParams::Status), turned
// so at the ImgKit functions alone.
#pragma once

namespace imaging::sane {

enum class Status : int {
    Good = 0,  // a whole image arrived
    Unsupported = 1,
    Cancelled = 2,  // the user cancelled, or "中止"
    DeviceBusy = 3,
    Invalid = 4,
    Eof = 5,
    Jammed = 6,
    NoDocs = 7,  // the feeder is empty
    CoverOpen = 8,
    IoError = 9,
    NoMem = 10,
    AccessDenied = 11,
    // Our own, beside SANE's (which are all below 100).
    NoDevice = 101,    // no scanner found
    Incomplete = 102,  // the device stopped before the whole image arrived
    TooLarge = 103,    // beyond MaxImageBytes(), or the memory is not there
    BadRequest = 104,  // an empty area, an unknown kind, a NaN
    CannotOpen = 105,  // the scanner was found but could not be opened
    Abandoned = 106,   // the scanner process was ended: no answer to a cancel, died, or
                       // sent what is not a message of ours
    DeviceGone = 107,  // the remembered scanner is not there (see ScanRequest)
};

// A status a SANE function returned (a code a later SANE may add keeps its value).
constexpr Status StatusOf(int saneStatus) { return Status(saneStatus); }

}  // namespace imaging::sane

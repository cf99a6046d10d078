// The scanner process: the program's SANE calls, made on requests that come over the
// socket, with the pages handed over in shared memory.
#pragma once

namespace imaging::sane {

// Serves the program on `socket` until it says to end or its end closes; never returns.
[[noreturn]] void RunScannerProcess(int socket);

}  // namespace imaging::sane

// mirabo-scanner: the program's scanner process. The program starts it with the socket of
// its requests as descriptor 3, in a process group of its own, with no standard input and
// no display; it ends with the program.
#include "imaging/scan/scanner_process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) return 2;
    // The program set the signal of its death (SIGKILL) before the exec: should it end in
    // a way that leaves the socket open (a driver's helper holding it), the kernel ends
    // this process all the same.
    signal(SIGPIPE, SIG_IGN);
    // A driver that crashes leaves no core file in the user's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    imaging::sane::RunScannerProcess(3);
}

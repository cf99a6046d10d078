// mirabo-scanner: the program's scanner process. The program starts it with the socket of
// its requests as descriptor 3, in a process group of its own, with no standard input and
// no display; it ends with the program.
#include "imaging/scan/scanner_process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) return 2;
    // Should the program end in a way that leaves the socket open (a driver's helper
    // holding it), the kernel ends this process all the same.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 0;
    signal(SIGPIPE, SIG_IGN);
    imaging::sane::RunScannerProcess(3);
}

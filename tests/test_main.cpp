// One QApplication for each test executable, on the offscreen platform unless told
// otherwise. The file is the main of every layer's executable: MIRABO_TEST_LAYER is the
// layer's rank (0 platform, 1 imaging, 2 logic, 3 forms), and only what that layer may use
// is included.
#if MIRABO_TEST_LAYER >= 1
#include "imaging/print/print_service.h"
#include "support/print_server.h"
#endif
#if MIRABO_TEST_LAYER >= 3
#include "forms/main_window/startup.h"
#endif

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#ifdef MIRABO_LSAN_SUPPRESSIONS
// The leak checker's defaults in the sanitizer build: the project's suppressions of
// third-party allocations (LSAN_OPTIONS may still add to them).
extern "C" const char* __lsan_default_options() { return "suppressions=" MIRABO_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
#endif

namespace {

// The other threads of the process, each with its state letter ('R' running, 'S' asleep…).
std::map<int, char> OtherThreads()
{
    std::map<int, char> threads;
    const int self = int(gettid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return threads;
    while (const dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0 || tid == self) continue;
        char path[64], line[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;  // gone meanwhile
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        const char* close = std::strrchr(line, ')');
        const char state = close && close[1] ? close[2] : 0;
        if (state != 'Z' && state != 'X' && state != 0) threads[tid] = state;
    }
    closedir(dir);
    return threads;
}

// Waits, at most maxMs, until no thread is still on its way out: the threads that ended
// with the application (Qt's pooled threads, which Qt waits for only until they say they
// are done, the print followers, SANE's) are gone, and the ones left sleep in a wait of
// their own. A thread still tearing itself down while the leak checker stops the world
// can crash the checker's tracer.
void WaitForEndingThreads(int maxMs)
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    std::map<int, char> last;
    int quiet = 0;  // samples in a row with the same threads, all asleep
    while (quiet < 10 && steady_clock::now() - start < milliseconds(maxMs)) {
        const std::map<int, char> now = OtherThreads();
        bool asleep = true;
        for (const auto& [tid, state] : now) asleep = asleep && state == 'S';
        quiet = asleep && now.size() == last.size() && std::equal(now.begin(), now.end(), last.begin(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }) ? quiet + 1 : 0;
        last = now;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#if MIRABO_TEST_LAYER >= 1
    testing_support::StartOwnPrintServerIfAsked();
#endif
    // SANE unloads its backends at sane_exit; the test scanner's and the network scanner's
    // stay loaded, so that the leak checker can still name their frames.
    for (const char* backend : {"/libsane-test.so.1", "/libsane-airscan.so.1"})
        dlopen((std::string(MIRABO_SANE_BACKEND_DIR) + backend).c_str(), RTLD_NOW | RTLD_NODELETE);
    int status = 0;
    {
        QApplication app(argc, argv);
#if MIRABO_TEST_LAYER >= 3
        app::InstallFontSubstitutions();
        app::InstallQtTranslation();
#endif
#if MIRABO_TEST_LAYER >= 1
        // Jobs are followed for three seconds, not fifteen, and their printer probed
        // sooner; a connection trouble is said as late as in the program. The test of a
        // printer that stops answering runs at the real timings.
        imaging::printing::SetFollowTimingsForTests({.followMs = 3000,
                                                     .pollMs = 100,
                                                     .probeAfterMs = 1000,
                                                     .probeMs = 1000,
                                                     .troubleMs = imaging::printing::kTroubleMs});
#endif
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    WaitForEndingThreads(5000);
    // The suite ends as the program does; the leak check that exit() would run first.
#ifdef __SANITIZE_ADDRESS__
    if (__lsan_do_recoverable_leak_check() != 0) status = 1;
#endif
    // The suite ends as the program does (app::EndProcess): no static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}

// One QApplication for the whole suite, on the offscreen platform unless told otherwise.
#include "app/startup.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <dlfcn.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#ifdef MIRABO_LSAN_SUPPRESSIONS
// The leak checker's defaults in the sanitizer build: the project's suppressions of
// third-party allocations (LSAN_OPTIONS may still add to them).
extern "C" const char* __lsan_default_options() { return "suppressions=" MIRABO_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
#endif

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // SANE unloads its backends at sane_exit; the test scanner's and the network scanner's
    // stay loaded, so that the leak checker can still name their frames.
    for (const char* backend : {"/libsane-test.so.1", "/libsane-airscan.so.1"})
        dlopen((std::string(MIRABO_SANE_BACKEND_DIR) + backend).c_str(), RTLD_NOW | RTLD_NODELETE);
    int status = 0;
    {
        QApplication app(argc, argv);
        app::InstallFontSubstitutions();
        app::InstallQtTranslation();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    // The suite ends as the program does; the leak check that exit() would run first.
#ifdef __SANITIZE_ADDRESS__
    if (__lsan_do_recoverable_leak_check() != 0) status = 1;
#endif
    app::EndProcess(status);
}

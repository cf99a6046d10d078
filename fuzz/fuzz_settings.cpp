// The settings file on any bytes, read by the real start-up: the four lasting windows are
// created (the main window's creation sequence reads the file and applies each field
// through its controls' handlers) and destroyed again, every input.
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "fuzz_window.h"
#include "ui_frmmain.h"

#include <QTimer>
#include <cstdint>
#include <exception>

namespace {
fuzzing::Window* window = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    window = new fuzzing::Window;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input follows a first field of 1: any other value shows the splash screen for
    // its second, which would leave the fuzzer one input a second. The first field is read
    // by the same integer conversion as the others.
    window->write(QStringLiteral("ミラボ.ini"), "1/" + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    window->prompter->messages.clear();
    try {
        app::CreateLastingWindows();
        frmMain->Timer1->stop();
    } catch (const std::exception&) {
        // What the program's entry shows in its error box.
    }
    app::DestroyLastingWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

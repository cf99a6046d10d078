// The settings file on any bytes, read by the real start-up: the four lasting windows are
// created (the main window's creation sequence reads the file and applies each field
// through its controls' handlers) and destroyed again, every input. What was read is
// written back as the end of a run writes it, and that file must read again without a
// fault and write back the same bytes: a field the reader takes in a form the writer
// does not give back would change the user's settings from one run to the next.
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "fuzz_window.h"
#include "ui_frmmain.h"

#include <QFile>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

fuzzing::Window* window = nullptr;

QByteArray ReadBack()
{
    QFile f(window->path(QStringLiteral("ミラボ.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the program over the settings file in the start directory and writes them back
// as the end of the run does; the file written, or null when the start stopped on a fault.
QByteArray StartAndWriteBack()
{
    QByteArray written;
    try {
        app::CreateLastingWindows();
        frmMain->Timer1->stop();
        frmMain->WriteSettings();
        written = ReadBack();
        if (written.isNull()) written = QByteArray("");  // an empty file still compares
    } catch (const std::exception&) {
        written = QByteArray();
    }
    app::DestroyLastingWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return written;
}

}  // namespace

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
    const QByteArray first = StartAndWriteBack();
    if (first.isNull()) return 0;  // what the program's entry shows in its error box
    const QByteArray second = StartAndWriteBack();
    if (second.isNull() || second != first) std::abort();
    return 0;
}

// Program entry: the application object, the four lasting windows in their order, the
// message loop, and the orderly end.
#pragma once

class QApplication;

namespace app {

// Fonts of the forms that Linux does not have, mapped to the CJK fonts it has,
// and the forms' font made the application's.
void InstallFontSubstitutions();
// Qt's own Japanese texts, for the standard dialogs and buttons.
void InstallQtTranslation();
// Creates the size and zoom dialog, the main window (running its creation sequence),
// the image window and the options dialog, in this order.
void CreateLastingWindows();
// Destroys them in the reverse order (the main window releases its images), after the
// version windows that are left.
void DestroyLastingWindows();

int RunProgram(int argc, char** argv);

// Ends the process once the program's own end is done (settings written, windows and
// scanner closed, the application object gone), without the destructors of the other
// libraries: a SANE backend that reads in a thread stops it with an asynchronous
// pthread_cancel, which, when it lands inside strerror(), leaves glibc's locale lock
// held for good; p11-kit's destructor (loaded for libcups through GnuTLS) then waits
// for that lock at exit, for ever.
[[noreturn]] void EndProcess(int status);

}  // namespace app

#include "app/startup.h"

#include "platform/prompter.h"
#include "ui/frmmain.h"
#include "ui/fsizedialog.h"
#include "ui/optiondialog.h"
#include "ui/printimage.h"
#include "ui/version_dialog.h"

#include <QApplication>
#include <QFont>

#include <csignal>
#include <cstdio>
#include <cstdlib>

static void initResources() { Q_INIT_RESOURCE(mirabo); }

namespace app {

void InstallFontSubstitutions()
{
    // The pictures live in the core library, which a static link would otherwise drop.
    initResources();
    const QStringList gothic{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                             QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic")};
    const QStringList gothicMono{QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP"),
                                 QStringLiteral("IPAGothic")};
    const QStringList mincho{QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho"),
                             QStringLiteral("Noto Sans CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothicMono);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"), mincho);
}

void CreateLastingWindows()
{
    // A save that passes the process's file-size limit must fail like a full disk (EFBIG,
    // then the save's message), not end the program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    FSizeDialog = new TFSizeDialog;
    frmMain = new TfrmMain;
    // The creation sequence runs before the image window and the options dialog exist.
    frmMain->FormCreate(frmMain);
    PrintImage = new TPrintImage;
    OptionDialog = new TOptionDialog;
}

void DestroyLastingWindows()
{
    // The version windows left hidden go with the application.
    ReleaseVersionDialogs();
    delete OptionDialog;
    OptionDialog = nullptr;
    delete PrintImage;
    PrintImage = nullptr;
    delete frmMain;
    frmMain = nullptr;
    delete FSizeDialog;
    FSizeDialog = nullptr;
}

int RunProgram(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirabo"));
    // The desktop entry this window belongs to (Wayland's app id; X11 uses the window class).
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRABO_APP_ID));
    // The program ends explicitly, after writing its settings, not with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    try {
        CreateLastingWindows();
        QApplication::exec();
    } catch (const std::exception& e) {
        ui::prompter().message(QString::fromUtf8(e.what()), ui::applicationTitle(), ui::Icon::Error);
    }
    DestroyLastingWindows();
    return 0;
}

void EndProcess(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace app

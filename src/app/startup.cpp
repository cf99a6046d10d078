#include "app/startup.h"

#include "app/convert.h"
#include "ui/form.h"
#include "ui/frmmain.h"
#include "ui/fsizedialog.h"
#include "ui/opening_form.h"
#include "ui/optiondialog.h"
#include "ui/printimage.h"
#include "ui/prompter.h"
#include "ui/version_dialog.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>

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

void TfrmMain::FormCreate(QObject*)
{
    static_cast<app::CopyState&>(*this) = app::CopyState{};
    ReadSettings();
    if (!NoLogo) ShowSplashForOneSecond();
    ApplyReadSize();
    // A free zoom whose edit holds no number, or a print size too large for an integer,
    // is reported and start-up goes on with the values it has.
    ui::userAction(this, [this](QObject*) { ApplyZoomAtStart(); });
    ui::userAction(this, [this](QObject*) { DerivePrintSize(); });
    WorkImage = 0;
    StartDir = QDir::currentPath();
    if (ZoomMode == 4) {
        ui->Label1->setEnabled(true);
        ui->Label25->setVisible(true);
    }
    Timer1->start();
}

void TfrmMain::Timer1Timer(QObject*)
{
    Timer1->stop();
    if (ShortMode != 0)
        N2Click(this);
    else
        show();
}

void TfrmMain::EndButtonClick(QObject*)
{
    WriteSettings();
    ui::prompter().quit(0);
}

void TfrmMain::FormClose(QObject*)
{
    WriteSettings();
    ui::prompter().quit(0);
}

void TfrmMain::FormDestroy(QObject*)
{
    ImgKitMemFree(WorkImage);
    ImgKitMemFree(ScanImage);
    WorkImage = 0;
    ScanImage = 0;
}

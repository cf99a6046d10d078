#include "forms/main_window/startup.h"

#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "forms/version_dialog.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

static void initResources() { Q_INIT_RESOURCE(mirabo); }

namespace app {

void InstallFontSubstitutions()
{
    // The pictures live in the core library, which a static link would otherwise drop.
    initResources();
    // The faces the forms were drawn with do not exist on Linux. Their stand-ins were
    // measured against the forms' captions: UmePlus has the line height of the originals
    // (12 pixels at 12 pixels, where Noto Sans CJK needs 17 and IPA 13) and nearly their
    // widths; BIZ UD Mincho is the only serif face of one line per em. The rest of each
    // list only fills in glyphs a face lacks.
    const QStringList gothic{QStringLiteral("UmePlus P Gothic"), QStringLiteral("IPAPGothic"),
                             QStringLiteral("Noto Sans CJK JP")};
    const QStringList gothicMono{QStringLiteral("UmePlus Gothic"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("Noto Sans Mono CJK JP")};
    const QStringList mincho{QStringLiteral("BIZ UDMincho"), QStringLiteral("IPAMincho"),
                             QStringLiteral("Noto Serif CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothicMono);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"), mincho);
    // The version window's calligraphic title face.
    QFont::insertSubstitutions(QStringLiteral("HG正楷書体-PRO"), mincho);
    // Every form's own font, also for the controls that do not name one and for the
    // standard dialogs.
    QFont form(QStringLiteral("ＭＳ Ｐゴシック"));
    form.setPixelSize(12);
    QApplication::setFont(form);
}

void InstallQtTranslation()
{
    // Qt's own texts (standard dialogs, buttons, edit menus) in Japanese like the rest of
    // the program, whatever the user's locale.
    static QTranslator qt;
    if (qt.isEmpty() &&
        qt.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
    // And the texts Qt takes from the locale (the file types in the file dialog).
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

void CreateLastingWindows()
{
    // A save that passes the process's file-size limit must fail like a full disk (EFBIG,
    // then the save's message), not end the program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every window's caption shows the program's icon, the message boxes' too.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mirabo.svg")));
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
    InstallQtTranslation();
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

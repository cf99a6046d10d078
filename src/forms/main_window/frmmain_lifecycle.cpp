// The main window's life: its creation sequence, the start-up timer that shows it (or the
// compact window), the end button and the close box, and the release of its images.
#include "forms/main_window/frmmain.h"

#include "forms/form.h"
#include "forms/opening_form.h"
#include "platform/folder_lock.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QDir>
#include <QTimer>

void TfrmMain::FormCreate(QObject*)
{
    static_cast<app::CopyState&>(*this) = app::CopyState{};
    ReadSettings();
    CopierChoices = copier::LoadOptions();
    if (!NoLogo) ShowSplashForOneSecond();
    ApplyReadSize();
    // A free zoom whose edit holds no number, or a print size too large for an integer,
    // is reported and start-up goes on with the values it has.
    ui::runShowingError(this, [this](QObject*) { ApplyZoomAtStart(); });
    ui::runShowingError(this, [this](QObject*) { DerivePrintSize(); });
    WorkImage = 0;
    StartDir = QDir::currentPath();
    // Two programs in one folder would each write the settings at their end, and the last
    // to end would silently drop what the other changed.
    SettingsLock.reset();  // a second creation sequence takes the folder again
    SettingsLock = std::make_unique<platform::FolderLock>(StartDir);
    if (!SettingsLock->held())
        ui::prompter().message(QStringLiteral("このフォルダではミラボがすでに動いています。\r\n"
                                              "こちらで変えた設定は、終了しても保存されません。"),
                               ui::applicationTitle(), ui::Icon::Information);
    ShowMarginChoice();
    Timer1->start();
}

void TfrmMain::Timer1Timer(QObject*)
{
    Timer1->stop();
    if (ShortMode != app::kShortModeStandard)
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

#include "forms/main_window/frmmain.h"

#include "forms/busy.h"
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/help_viewer.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "forms/shortform.h"
#include "forms/version_dialog.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "platform/folder_lock.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

TfrmMain* frmMain = nullptr;

namespace {
const QString kUnfolded = QStringLiteral("エフェクト　▲");
const QString kFolded = QStringLiteral("エフェクト　▼");
constexpr int kFoldedClientHeight = 328;

// The effect panel's buttons: below the folded client area they are out of sight, and
// hidden then so that they take neither the focus nor a key.
QList<QWidget*> EffectPanelButtons(Ui::TfrmMain& u)
{
    return {u.NPR, u.RLR, u.ULR, u.ResetButton, u.EmbosButton, u.AnFourcseButton, u.OutLineButton};
}
}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(new Ui::TfrmMain)
{
    ui->setupUi(this);
    // A single fixed border with the system menu and a minimise button, no maximise; the
    // height follows the folded or unfolded form (SetClientHeight).
    ui::setUpWindow(this, {.border = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                     Qt::WindowCloseButtonHint});
    // Windowed controls lie above the pictures and labels, and the progress controls and
    // the effect button above the status bar.
    for (QWidget* w : {static_cast<QWidget*>(ui->StatusBar1), static_cast<QWidget*>(ui->ProgressBar1),
                       static_cast<QWidget*>(ui->TrackBar1), static_cast<QWidget*>(ui->ConcSet),
                       static_cast<QWidget*>(ui->BreakDone), static_cast<QWidget*>(ui->EffectButton),
                       static_cast<QWidget*>(ui->CheckBox1), static_cast<QWidget*>(ui->CheckBox2)})
        w->raise();

    // Two right-aligned panels: the first 0 wide, the second 200 wide. No text is written.
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QLabel(ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(i == 0 ? 0 : 200);
        ui->StatusBar1->addPermanentWidget(panel);
    }
    ui->StatusBar1->setSizeGripEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this,
            [this] { ui::runShowingError(Timer1, [this](QObject* s) { Timer1Timer(s); }); });

    SetClientHeight(kFoldedClientHeight);
    for (QWidget* w : EffectPanelButtons(*ui)) w->hide();
    ui::centreOnScreen(this);
    bindHandlers();
    ui::setUpKeyboardAndNames(this, {{ui->TrackBar1, QStringLiteral("濃度")}});
    ui::AllowWhileBusy(ui->BreakDone);
}

TfrmMain::~TfrmMain() { FormDestroy(this); }

void TfrmMain::bindHandlers()
{
    using ui::bindClick;
    bindClick(ui->CopyStart, this, &TfrmMain::CopyStartClick);
    bindClick(ui->BitBtn2_1, this, &TfrmMain::BitBtn2Click);
    bindClick(ui->BitBtn2, this, &TfrmMain::BitBtn2Click);
    bindClick(ui->BitBtn4, this, &TfrmMain::BitBtn4Click);
    bindClick(ui->BitBtn7, this, &TfrmMain::BitBtn7Click);
    bindClick(ui->ConcSet, this, &TfrmMain::ConcSetup);
    bindClick(ui->BreakDone, this, &TfrmMain::OnBreakDone);
    bindClick(ui->BitBtn1, this, &TfrmMain::BitBtn1Click);
    bindClick(ui->BitBtn3, this, &TfrmMain::BitBtn3Click);
    bindClick(ui->BitBtn5, this, &TfrmMain::BitBtn5Click);
    bindClick(ui->BitBtn6, this, &TfrmMain::BitBtn6Click);
    bindClick(ui->BitBtn8, this, &TfrmMain::BitBtn8Click);
    bindClick(ui->EffectButton, this, &TfrmMain::EffectButtonClick);
    bindClick(ui->NPR, this, &TfrmMain::NPRClick);
    bindClick(ui->RLR, this, &TfrmMain::RLRClick);
    bindClick(ui->ULR, this, &TfrmMain::ULRClick);
    bindClick(ui->EmbosButton, this, &TfrmMain::EmbosButtonClick);
    bindClick(ui->AnFourcseButton, this, &TfrmMain::AnFourcseButtonClick);
    bindClick(ui->OutLineButton, this, &TfrmMain::OutLineButtonClick);
    bindClick(ui->ResetButton, this, &TfrmMain::ResetButtonClick);
    bindClick(ui->CheckBox1, this, &TfrmMain::CheckBox1Click);
    bindClick(ui->CheckBox2, this, &TfrmMain::CheckBox2Click);

    const auto menu = [this](QAction* a, void (TfrmMain::*fn)(QObject*)) {
        connect(a, &QAction::triggered, this,
                [this, a, fn] { ui::runCommand(a, [this, fn](QObject* s) { (this->*fn)(s); }); });
    };
    menu(ui->Exit1, &TfrmMain::EndButtonClick);
    menu(ui->N1, &TfrmMain::Button2Click);
    menu(ui->About1, &TfrmMain::EmboseClick);
    menu(ui->N2, &TfrmMain::N2Click);
    menu(ui->N3, &TfrmMain::N3Click);
}

int TfrmMain::ClientHeight() const { return ui->ClientArea->height(); }

void TfrmMain::SetClientHeight(int height)
{
    ui->ClientArea->setFixedSize(351, height);
    // The status bar keeps to the bottom edge.
    ui->StatusBar1->setGeometry(0, height - 32, 351, 32);
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    setFixedSize(351, height + menuHeight);
    KeepOnScreen();
}

// A window grown past the bottom of the screen's free area moves up, no higher than its
// top: at twice the scale a 1024-pixel screen has 512 rows for the unfolded window's 439
// and its caption.
void TfrmMain::KeepOnScreen()
{
    const QScreen* s = screen();
    if (!s || !isVisible()) return;
    const QRect free = s->availableGeometry();
    const int over = frameGeometry().bottom() - free.bottom();
    if (over > 0) move(x(), std::max(free.top(), y() - over));
}

QLabel* TfrmMain::StatusPanel(int index) const
{
    return ui->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(index));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The close box is a command like any other: while a density adjustment or a scan
    // runs it is ignored, and the window stays.
    if (!ui::runCommand(this, [this](QObject* s) { FormClose(s); })) {
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmMain::BitBtn3Click(QObject*) { ui::prompter().showModal(OptionDialog); }

void TfrmMain::EmboseClick(QObject*) { ShowVersionDialog(); }

void TfrmMain::BitBtn8Click(QObject*) { PrintImage->ShowImage(); }

QString TfrmMain::HelpFileName() const { return StartDir + QStringLiteral("/ミラボ.hlp"); }

void TfrmMain::Button2Click(QObject*) { ShowHelpContents(HelpFileName()); }

void TfrmMain::EffectButtonClick(QObject*)
{
    const int h = ui->Image5->height();
    const bool unfolded = ui->EffectButton->text() == kUnfolded;
    const int step = unfolded ? -h : h;
    SetClientHeight(ClientHeight() + step);
    ui->EffectButton->setText(unfolded ? kFolded : kUnfolded);
    for (QWidget* w : EffectPanelButtons(*ui)) w->setVisible(!unfolded);
    for (QWidget* w : {static_cast<QWidget*>(ui->ProgressBar1), static_cast<QWidget*>(ui->BreakDone),
                       static_cast<QWidget*>(ui->TrackBar1), static_cast<QWidget*>(ui->ConcSet)})
        w->move(w->x(), w->y() + step);
}

void TfrmMain::FoldEffectPanel()
{
    if (ui->EffectButton->text() == kUnfolded) EffectButtonClick(this);
}

void TfrmMain::SetMarginLabel(bool marginAware)
{
    ui->Label25->setText(marginAware ? QStringLiteral("考慮(約3％縮小)") : QStringLiteral("無視(実寸)"));
}

void TfrmMain::ShowMarginChoice()
{
    const bool sameSize = ZoomMode == app::kZoomSameSize;
    ui->Label1->setEnabled(sameSize);
    ui->Label25->setVisible(sameSize);
}

void TfrmMain::ShowFreeZoomSwitches(bool shown)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->CheckBox1), static_cast<QWidget*>(ui->CheckBox2),
                       static_cast<QWidget*>(ui->Label26), static_cast<QWidget*>(ui->Label27)})
        w->setVisible(shown);
}

void TfrmMain::ReplaceWorkImage(ImgHandle image)
{
    const ImgHandle old = WorkImage;
    WorkImage = image;
    ImgKitMemFree(old);
}

void TfrmMain::GiveUpImage(bool releaseImages)
{
    ui->BitBtn1->setEnabled(false);
    ui->BitBtn5->setEnabled(false);
    ui->BitBtn8->setEnabled(false);
    ui->BitBtn6->setEnabled(true);
    ui->EffectButton->setEnabled(false);
    ShowCopiedCount(0);
    FoldEffectPanel();
    PrintImage->hide();
    if (releaseImages) {
        ImgKitMemFree(WorkImage);
        ImgKitMemFree(ScanImage);
        WorkImage = 0;
        ScanImage = 0;
    }
}

void TfrmMain::CheckBox1Click(QObject*)
{
    if (CheckGuard) return;
    CheckGuard = true;
    ui::setChecked(ui->CheckBox2, false);
    ui::setChecked(ui->CheckBox1, true);
    QString label = FSizeDialog->ui->Edit1->text() + QStringLiteral(" %");
    if (!FSizeDialog->ui->CheckBox3->isChecked())
        label += QStringLiteral(" X ") + FSizeDialog->ui->Edit2->text() + QStringLiteral(" %");
    ui->ZoomPress_Label->setText(label);
    CheckGuard = false;
}

void TfrmMain::CheckBox2Click(QObject*)
{
    if (CheckGuard) return;
    CheckGuard = true;
    // The guard is cleared also when the proportional step fails on a text that is no
    // number, so that the boxes keep working afterwards.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{CheckGuard};
    ui::setChecked(ui->CheckBox1, false);
    ui::setChecked(ui->CheckBox2, true);
    if (ZoomAspectFixed)
        ProportionalCmStep();
    else
        ui->ZoomPress_Label->setText(PrintCmLabel());
}

// Entering compact mode, from the menu or from the start-up timer: the compact window
// replaces the main window until it returns.
void TfrmMain::N2Click(QObject*)
{
    if (ShortForm) return;  // already in compact mode
    hide();
    if (ui->BitBtn8->isEnabled()) {
        ui::prompter().message(QStringLiteral("現在のｲﾒｰｼﾞを破棄します"), ui::applicationTitle(),
                               ui::Icon::None);
        // Buttons off, effect panel folded, image window hidden, then WorkImage and
        // ScanImage released; no image is held from here on.
        GiveUpImage(true);
    }
    ShortMode = app::kShortModeCompact;
    ShortForm = new TShortForm;  // owned by the application
    ui::prompter().showModal(ShortForm);
    delete ShortForm;
    ShortForm = nullptr;
}

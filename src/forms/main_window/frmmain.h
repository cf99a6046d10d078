// The main window: the copier's control panel. It carries the copy state as its fields,
// and its handlers belong to several subsystems; each group is defined in the folder of
// its subsystem (one class, rooms by concern).
#pragma once

#include "logic/combine_sheet.h"
#include "logic/copier_options.h"
#include "logic/copy_state.h"
#include "logic/density_kernel.h"
#include "logic/print_plan.h"
#include "platform/prompter.h"

#include <QMainWindow>
#include <memory>
#include <vector>

class QTimer;
class QLabel;
namespace Ui { class TfrmMain; }
namespace platform { class FolderLock; }

class TfrmMain : public QMainWindow, public app::CopyState {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    std::unique_ptr<Ui::TfrmMain> ui;
    QTimer* Timer1 = nullptr;
    // The start folder's settings belong to the first program started there: a later one
    // runs without this lock and keeps its settings to itself (FormCreate says so).
    std::unique_ptr<platform::FolderLock> SettingsLock;

    // Start-up and shutdown (app/frmmain_lifecycle.cpp).
    void FormCreate(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void EndButtonClick(QObject* Sender);
    void FormClose(QObject* Sender);
    void FormDestroy(QObject* Sender);

    // Copy state operations (app/frmmain_copy_state.cpp).
    void ApplyReadSize();          // inches and Paper_Label from ReadSizeMode
    void ApplyZoomAtStart();       // ZoomPress_Label and the free zoom from ZoomMode
    void DerivePrintSize();        // PrintWidth, PrintHeight
    void ProportionalCmStep();     // Edit9 or Edit10 and ZoomPress_Label
    // The free read size in centimetres, into the copy state and the size dialog's edits.
    void SetFreeReadCm(double heightCm, double widthCm);
    QString FreeReadCmLabel() const;  // Edit3 " cm X " Edit4 "cm", for Paper_Label
    QString PrintCmLabel() const;     // Edit9 " Cm X " Edit10 " Cm", for ZoomPress_Label

    // Settings file (app/frmmain_settings.cpp).
    void ReadSettings();
    void WriteSettings();

    // The window's own handlers (ui/frmmain.cpp).
    void BitBtn3Click(QObject* Sender);
    void EmboseClick(QObject* Sender);
    void BitBtn8Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void EffectButtonClick(QObject* Sender);
    void CheckBox1Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);
    void FoldEffectPanel();                  // folds the panel if it is unfolded
    // The printer-margin choice: its text, and its labels live only for the same-size zoom.
    void SetMarginLabel(bool marginAware);
    void ShowMarginChoice();
    // The free zoom's percent and centimetre boxes with their labels.
    void ShowFreeZoomSwitches(bool shown);
    // WorkImage becomes `image`; the image it held is released.
    void ReplaceWorkImage(ImgHandle image);
    // WorkImage becomes a fresh copy of ScanImage, the image as acquired or loaded.
    void WorkImageFromScan() { ReplaceWorkImage(ImgKitCopy(ScanImage, QString(), QString())); }
    void GiveUpImage(bool releaseImages);    // buttons off, panel folded, image window hidden
    int ClientHeight() const;
    void SetClientHeight(int height);
    void KeepOnScreen();                     // moves up a window that runs off the screen
    QLabel* StatusPanel(int index) const;    // the two panels of StatusBar1
    QString HelpFileName() const;

    // Copy workflow (copy/).
    void CopyStartClick(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void BitBtn4Click(QObject* Sender);
    void BitBtn7Click(QObject* Sender);
    void ConcSetup(QObject* Sender);
    void OnBreakDone(QObject* Sender);
    // The steps shared by the copies.
    void AutomaticCopy(int16_t kind, int32_t dpi, bool mono, bool blackAndWhite);
    bool AcquireScan(ImgHandle acquired, bool mono);
    bool DensityOrCopy(bool blackAndWhite);
    void ShowOrHideAfterScan();
    void EnableImageButtons();
    void BitBtn1Click(QObject* Sender);
    // The held image as the next page of `job`, at the size the copy state asks for; the
    // job is opened by `open` with its first page. False when the image could not be
    // shaped (the message is shown).
    bool PrintWorkImage(ImgKitDC& job, ImgKitDC (*open)());
    copy::PrintInputs CurrentPrintInputs() const;
    // A stack from the document feeder, one job (copy/frmmain_feeder.cpp).
    void FeederCopy(bool mono, bool blackAndWhite);
    // 集約 and the ID-card copy (frmmain_combine.cpp): whether the copier's choices ask for a
    // sheet of several originals, the sheet (the read size, in mm), its print at 100 %, the
    // two flatbed copies, and the sheet made the image held and adjusted (false when it
    // could not be made or the adjustment was aborted). SheetHeld: the image held is such a
    // sheet, so that a reprint prints it at 100 % too.
    bool CombinesOriginals() const;
    QSizeF SheetMm() const;
    copy::PrintInputs SheetPrintInputs() const;
    void CombinedFlatbedCopy(bool mono, bool blackAndWhite);
    void IdCardCopy(bool mono, bool blackAndWhite);
    void CombinedFeederCopy(bool mono, bool blackAndWhite);
    bool HoldSheet(const copy::Sheet& sheet, bool mono, bool blackAndWhite);
    // The sides of a two-pass stack, in the sheets' order, combined into sheets.
    void CombinedSidesCopy(std::vector<ScopedImage> sides, bool mono, bool blackAndWhite);
    void FinishSheetCopy();
    bool SheetHeld = false;
    // Two-sided originals on a scanner that reads one side: two passes (frmmain_duplex.cpp).
    void ManualDuplexCopy(bool mono, bool blackAndWhite);
    bool ReadPass(bool mono, bool blackAndWhite, std::vector<ScopedImage>& sides, int32_t& status);
    static QString TurnOverText();  // "原稿を裏返してセットし、OK を押してください"
    static QString ScanFailedText();  // "データの取り込みに失敗しました"
    // "N 枚コピーしました" after a stack, in a row of the panel that no control covers;
    // 0 clears it (a new copy makes it stale).
    void ShowCopiedCount(int pages, int skipped = 0);
    void EndStack(int copied, int skipped, bool stopped, int32_t status);
    // False when the abort button stopped it (WorkImage is then unchanged). The copier's
    // tone and background choices act in the same pass.
    bool DensityAdjust(bool blackAndWhite);
    copy::CopyLook CurrentCopyLook() const;

    // Image handling (image/).
    void NPRClick(QObject* Sender);
    void RLRClick(QObject* Sender);
    void ULRClick(QObject* Sender);
    void EmbosButtonClick(QObject* Sender);
    void AnFourcseButtonClick(QObject* Sender);
    void OutLineButtonClick(QObject* Sender);
    void ResetButtonClick(QObject* Sender);
    void BitBtn5Click(QObject* Sender);
    void BitBtn6Click(QObject* Sender);
    // The save and open dialogs: filter, default extension and initial name; they keep
    // the name and the filter chosen last. Saving offers PDF as well; loading does not.
    ui::FileDialogRequest SaveDialog1{QString(), QStringLiteral("BMP|*.BMP|JPG|*.JPG|PDF|*.PDF"), 1,
                                      QStringLiteral("BMP"), QStringLiteral("ミラボｲﾒｰｼﾞ.BMP"), QString()};
    ui::FileDialogRequest OpenDialog1{QString(), QStringLiteral("BMP|*.BMP|JPG|*.JPG"), 1,
                                      QStringLiteral("BMP"), QStringLiteral("*.BMP"), QString()};

    // Compact window.
    void N2Click(QObject* Sender);

    // The copier's panel (frmmain_copier.cpp): its choices, read from copier.conf at
    // creation, and the menu item that opens it.
    copier::Options CopierChoices;
    void N3Click(QObject* Sender);
    // The choices for a job just opened: two-sided prints, sets, the PDF file; false when
    // the PDF file could not be made (said).
    bool ApplyCopierLayout(ImgKitDC job) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void bindHandlers();
};

extern TfrmMain* frmMain;

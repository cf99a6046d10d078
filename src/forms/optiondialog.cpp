/*
 * Loads the main window's copy settings into the controls when the dialog is shown and writes them
 * back when Button1 is clicked. The zoom boxes and the read size boxes are two groups of check
 * boxes made exclusive by hand: a press unticks the rest of the group, then the click handlers
 * rewrite the summary labels. Those labels are data as well, since applying copies their texts
 * into the main window. The free size and zoom texts are read from FSizeDialog, so both frmMain
 * and FSizeDialog must exist before the dialog is used.
 */
#include "forms/optiondialog.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"

#include <QKeyEvent>
#include <QShowEvent>

// Starts as null. The compact window shows the dialog and reads its labels through this pointer,
// so it must be set before that window needs it.
TOptionDialog* OptionDialog = nullptr;

namespace {

// The compact window writes this same wording into the main window's Label21 when it returns with
// a fixed zoom, so a change here has to be made there too.
const QString kKeepAspect = QStringLiteral("縦横比を保持する");
const QString kFreeValues = QStringLiteral("設定されている自由値");
const QString kHighQuality = QStringLiteral("高品位");
const QString kDraft = QStringLiteral("ドラフト");

}  // namespace

TOptionDialog::TOptionDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TOptionDialog)
{
    ui->setupUi(this);
    // A dialog border whose only border icon is the close box.
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                           .fixedSize = {268, 375}});
    ui::centreOnScreen(this);
    // Bound after setupUi, because the widgets must exist first, and so that the initial states
    // setupUi gives them run no handler.
    bindHandlers();
    // The resolution edits are named by the labels beside them.
    ui::setUpKeyboardAndNames(this, {{ui->DPI1_Edit, QStringLiteral("白黒コピー読み取り解像度")},
                                     {ui->DPI2_Edit, QStringLiteral("カラーコピー読み取り解像度")},
                                     {ui->DPI3_Edit, QStringLiteral("減色コピー読み取り解像度")}});
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// Ui::TOptionDialog, which the header only declares.
TOptionDialog::~TOptionDialog() = default;

void TOptionDialog::bindHandlers()
{
    using ui::bindChange;
    using ui::bindClick;
    using ui::bindPress;
    bindClick(ui->Button1, this, &TOptionDialog::Button1Click);
    bindClick(ui->Button2, this, &TOptionDialog::Button2Click);
    // Three buttons share one handler, which tells them apart by their tag.
    bindClick(ui->FreeSizeButton, this, &TOptionDialog::FreeSizeButtonClick);
    bindClick(ui->FreeZoomButton, this, &TOptionDialog::FreeSizeButtonClick);
    bindClick(ui->Button3, this, &TOptionDialog::FreeSizeButtonClick);

    bindChange(ui->DPI1_Edit, this, &TOptionDialog::DPI1_EditChange);
    bindChange(ui->DPI2_Edit, this, &TOptionDialog::DPI2_EditChange);
    bindChange(ui->DPI3_Edit, this, &TOptionDialog::DPI3_EditChange);
    bindClick(ui->Color_Hight, this, &TOptionDialog::Color_HightClick);
    bindClick(ui->RadioButton3, this, &TOptionDialog::RadioButton3Click);

    // Boxes of the zoom and read size groups need both a click and a press binding: the first
    // keeps the summary current, the second keeps the group exclusive. NoRogoCheckBox1 and
    // CheckBox1 to CheckBox3 are bound to nothing, as they have no summary text here and are
    // simply read when the dialog is applied.
    bindClick(ui->ZoomCheckBox1, this, &TOptionDialog::ZoomCheckBox1Click);
    bindClick(ui->ZoomCheckBox2, this, &TOptionDialog::ZoomCheckBox2Click);
    bindClick(ui->ZoomCheckBox3, this, &TOptionDialog::ZoomCheckBox3Click);
    bindClick(ui->PressCheckBox1, this, &TOptionDialog::PressCheckBox1Click);
    bindClick(ui->PressCheckBox2, this, &TOptionDialog::PressCheckBox2Click);
    bindClick(ui->PressCheckBox3, this, &TOptionDialog::PressCheckBox3Click);
    bindClick(ui->NoZoom, this, &TOptionDialog::NoZoomClick);
    bindClick(ui->CheckBox4, this, &TOptionDialog::CheckBox4Click);
    bindClick(ui->EvenCheckBox1, this, &TOptionDialog::EvenCheckBox1Click);
    bindClick(ui->EvenCheckBox2, this, &TOptionDialog::EvenCheckBox2Click);
    bindClick(ui->EvenCheckBox3, this, &TOptionDialog::EvenCheckBox3Click);

    bindPress(ui->ZoomCheckBox1, this, &TOptionDialog::ZoomCheckBox1MouseDown);
    bindPress(ui->ZoomCheckBox2, this, &TOptionDialog::ZoomCheckBox2MouseDown);
    bindPress(ui->ZoomCheckBox3, this, &TOptionDialog::ZoomCheckBox3MouseDown);
    bindPress(ui->PressCheckBox1, this, &TOptionDialog::PressCheckBox1MouseDown);
    bindPress(ui->PressCheckBox2, this, &TOptionDialog::PressCheckBox2MouseDown);
    bindPress(ui->PressCheckBox3, this, &TOptionDialog::PressCheckBox3MouseDown);
    bindPress(ui->NoZoom, this, &TOptionDialog::NoZoomMouseDown);
    bindPress(ui->CheckBox4, this, &TOptionDialog::CheckBox4MouseDown);
    bindPress(ui->EvenCheckBox1, this, &TOptionDialog::EvenCheckBox1MouseDown);
    bindPress(ui->EvenCheckBox2, this, &TOptionDialog::EvenCheckBox2MouseDown);
    bindPress(ui->EvenCheckBox3, this, &TOptionDialog::EvenCheckBox3MouseDown);
}

void TOptionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Reloading then would overwrite choices not yet applied.
    if (!event->spontaneous()) ui::runShowingError(this, [this](QObject* s) { FormShow(s); });
}

void TOptionDialog::keyPressEvent(QKeyEvent* event)
{
    // No button answers to the Escape key.
    if (!ui::swallowEscape(event)) QDialog::keyPressEvent(event);
}

void TOptionDialog::reject() { done(ui::mrCancel); }

std::array<TOptionDialog::FixedZoomBox, 7> TOptionDialog::FixedZoomBoxes() const
{
    // A mode added here must be known to app::FindZoom, because ApplyZoom uses its result without
    // a null check.
    return {{{ui->ZoomCheckBox1, app::kZoomPostcardToB5},
             {ui->ZoomCheckBox2, app::kZoomPostcardToA4},
             {ui->ZoomCheckBox3, app::kZoomB5ToA4},
             {ui->PressCheckBox1, app::kZoomB5ToPostcard},
             {ui->PressCheckBox2, app::kZoomA4ToPostcard},
             {ui->PressCheckBox3, app::kZoomA4ToB5},
             {ui->NoZoom, app::kZoomSameSize}}};
}

std::array<QCheckBox*, 7> TOptionDialog::FixedZoomBoxesSameSizeFirst() const
{
    const auto z = FixedZoomBoxes();
    // The indexes depend on the order of FixedZoomBoxes: 6 is NoZoom, moved up to fourth place
    // ahead of the three PressCheckBoxes. Reordering that array means revising this line.
    return {z[0].box, z[1].box, z[2].box, z[6].box, z[3].box, z[4].box, z[5].box};
}

// ---------------------------------------------------------------------------------------
// Opening

void TOptionDialog::FormShow(QObject*)
{
    TfrmMain* m = frmMain;
    ui::setText(ui->DPI1_Edit, app::IntToStr(m->BW_Dpi));
    ui::setText(ui->DPI2_Edit, app::IntToStr(m->Color_Dpi));
    ui::setText(ui->DPI3_Edit, app::IntToStr(m->Harf_Dpi));
    ui::setChecked(m->ColorQualityHigh ? ui->Color_Hight : ui->RadioButton3, true);

    // All boxes are cleared before any is ticked, because a box that loses its tick runs its click
    // handler and writes its own text into the summary. The ticks and label copies further down
    // then replace whatever was left there.
    for (const FixedZoomBox& z : FixedZoomBoxes()) ui::setChecked(z.box, false);
    for (QCheckBox* b : {ui->EvenCheckBox1, ui->EvenCheckBox2, ui->EvenCheckBox3, ui->CheckBox4})
        ui::setChecked(b, false);

    switch (m->ReadSizeMode) {
    case app::kReadPostcard: ui::setChecked(ui->EvenCheckBox1, true); break;
    case app::kReadB5: ui::setChecked(ui->EvenCheckBox2, true); break;
    case app::kReadA4: ui::setChecked(ui->EvenCheckBox3, true); break;
    // The free size has no box whose handler could write the text, so it is taken from the main
    // window.
    case app::kReadFree: ui->Paper_Label->setText(m->ui->Paper_Label->text()); break;
    default: break;
    }

    // Ticking the matching box also fills ZoomPress_Label through its click handler. For the free
    // zoom that handler writes a general text, which is why the main window's own text is copied
    // in after the tick.
    for (const FixedZoomBox& z : FixedZoomBoxes())
        if (z.mode == m->ZoomMode) ui::setChecked(z.box, true);
    if (m->ZoomMode == app::kZoomFree) {
        ui::setChecked(ui->CheckBox4, true);
        ui->ZoomPress_Label->setText(m->ui->ZoomPress_Label->text());
    }

    ui::setChecked(ui->NoRogoCheckBox1, m->NoLogo);
    ui::setChecked(ui->CheckBox1, m->ShowOnScan);
    ui::setChecked(ui->CheckBox2, m->FreeAspectView);
    ui::setChecked(ui->CheckBox3, m->MarginAware);

    ui::setChecked(m->ColorQualityHigh ? ui->Color_Hight : ui->RadioButton3, true);
    // Set directly, so that the text is right even if the radio button was already checked and
    // nothing changed.
    ui->Label21->setText(m->ColorQualityHigh ? kHighQuality : kDraft);
    // The names cross here as they do in CopyLabelsToMainWindow. This comes after the ticks, whose
    // handlers have written Label19 themselves.
    ui->Label19->setText(m->ui->Label21->text());
}

// ---------------------------------------------------------------------------------------
// Applying

bool TOptionDialog::ReadSizeChanged() const
{
    const TfrmMain* m = frmMain;
    // A fixed size counts as unchanged while its own box is ticked: with kReadB5 in force, a
    // ticked EvenCheckBox2 gives false and an unticked one true.
    switch (m->ReadSizeMode) {
    case app::kReadPostcard: return !ui->EvenCheckBox1->isChecked();
    case app::kReadB5: return !ui->EvenCheckBox2->isChecked();
    case app::kReadA4: return !ui->EvenCheckBox3->isChecked();
    case app::kReadFree: {
        // The two texts are converted before the boxes are looked at.
        const double heightCm = app::StrToFloat(FSizeDialog->ui->Edit3->text());
        const double widthCm = app::StrToFloat(FSizeDialog->ui->Edit4->text());
        const bool noBox = !ui->EvenCheckBox1->isChecked() && !ui->EvenCheckBox2->isChecked() &&
                           !ui->EvenCheckBox3->isChecked();
        // The free size is unchanged only if no box is ticked and both numbers match exactly. With
        // 21 by 29.7 stored, the same two texts give false, while 21.5 in either field, or a
        // ticked A4 box, gives true.
        return !(noBox && m->FreeHeightCm == heightCm && m->FreeWidthCm == widthCm);
    }
    // An unknown mode counts as unchanged, so it never leads to the question about discarding the
    // image.
    default: return false;
    }
}

void TOptionDialog::Button1Click(QObject*)
{
    // BitBtn8 is enabled while an image is held. The test comes first so that, with no image, the
    // free size texts are not converted at all.
    if (frmMain->ui->BitBtn8->isEnabled() && ReadSizeChanged()) {
        if (!ui::prompter().askOkCancel(QStringLiteral("現在のｲﾒｰｼﾞを破棄しますか?"),
                                        QStringLiteral("読込ｻｲｽﾞが変更されました"),
                                        ui::Icon::Question)) {
            // Refusing closes the dialog with the cancel result before anything is stored, so the
            // image and the settings stay as they were.
            done(ui::mrCancel);
            return;
        }
        // The held image was read at the old size, so it is given up before the new size is
        // stored.
        frmMain->GiveUpImage(true);
    }
    // The order matters. The print size is derived once the read size and zoom are both stored,
    // and the labels are copied after ApplyZoom, which sets the mode that step tests and may
    // rewrite the labels by ticking CheckBox4.
    ApplyResolutions();
    ApplyReadSize();
    ApplyZoom();
    frmMain->DerivePrintSize();
    ApplyChoices();
    CopyLabelsToMainWindow();
    done(ui::mrOk);
}

void TOptionDialog::ApplyResolutions()
{
    // Each resolution is stored right after its conversion.
    frmMain->BW_Dpi = app::StrToInt(ui->DPI1_Edit->text());
    frmMain->Color_Dpi = app::StrToInt(ui->DPI2_Edit->text());
    frmMain->Harf_Dpi = app::StrToInt(ui->DPI3_Edit->text());
    frmMain->ColorQualityHigh = ui->Color_Hight->isChecked();
}

// The best-ranked ticked box, else the free size.
void TOptionDialog::ApplyReadSize()
{
    TfrmMain* m = frmMain;
    const struct {
        QCheckBox* box;
        int32_t mode;
    } readSizes[] = {{ui->EvenCheckBox3, app::kReadA4}, {ui->EvenCheckBox2, app::kReadB5},
                     {ui->EvenCheckBox1, app::kReadPostcard}};
    // Several boxes can be ticked at once through the keyboard, which runs no press handler, so
    // the array order decides: with A4 and postcard both ticked, A4 is stored.
    for (const auto& r : readSizes) {
        if (!r.box->isChecked()) continue;
        // FindReadSize gives null for a mode that has no fixed size, and the result is used
        // unchecked. A mode added to the table above must therefore have a fixed size.
        const app::ReadSize* size = app::FindReadSize(r.mode);
        m->ReadWidthInch = size->widthInch;
        m->ReadHeightInch = size->heightInch;
        m->ReadSizeMode = r.mode;
        return;
    }
    // Centimetres become inches, so a width of 25.4 gives 10. The values come from the main
    // window's fields, not from the texts in FSizeDialog.
    m->ReadWidthInch = static_cast<float>(m->FreeWidthCm * app::kInchPerCm);
    m->ReadHeightInch = static_cast<float>(m->FreeHeightCm * app::kInchPerCm);
    m->ReadSizeMode = app::kReadFree;
}

// The best-ranked ticked fixed box, else the free zoom with its switches shown.
void TOptionDialog::ApplyZoom()
{
    TfrmMain* m = frmMain;
    // Switched off first, so that the early return for a fixed zoom leaves the switches hidden;
    // the free zoom turns them on again below.
    m->ShowFreeZoomSwitches(false);
    // The first ticked box wins: with ZoomCheckBox3 and NoZoom both ticked, ZoomCheckBox3 sets the
    // zoom.
    for (const FixedZoomBox& z : FixedZoomBoxes()) {
        if (!z.box->isChecked()) continue;
        // A fixed zoom sets ZoomVPct alone, and ZoomHPct keeps the value it had.
        m->ZoomVPct = app::FindZoom(z.mode)->percent;
        m->ZoomMode = z.mode;
        return;
    }
    // Also reached with no zoom box ticked, for example after a right-button press, which unticks
    // the others without toggling the pressed box. Ticking CheckBox4 then runs its click handler,
    // so the summary copied later describes the free zoom.
    ui::setChecked(ui->CheckBox4, true);
    m->ZoomMode = app::kZoomFree;
    m->ShowFreeZoomSwitches(true);
    m->ZoomVPct = app::StrToFloat(FSizeDialog->ui->Edit1->text());
    m->ZoomHPct = app::StrToFloat(FSizeDialog->ui->Edit2->text());
}

void TOptionDialog::ApplyChoices()
{
    frmMain->NoLogo = ui->NoRogoCheckBox1->isChecked();
    frmMain->ShowOnScan = ui->CheckBox1->isChecked();
    frmMain->FreeAspectView = ui->CheckBox2->isChecked();
    frmMain->MarginAware = ui->CheckBox3->isChecked();
}

// The summary of the dialog becomes the main window's, and the free zoom rebuilds its label.
void TOptionDialog::CopyLabelsToMainWindow()
{
    TfrmMain* m = frmMain;
    auto* mu = m->ui.get();
    // The names cross: the dialog's quality text is the main window's Label19, and its
    // aspect text the main window's Label21.
    mu->BW_Label->setText(ui->BW_Label->text());
    mu->Color_Label->setText(ui->Color_Label->text());
    mu->Harf_Label->setText(ui->Harf_Label->text());
    mu->Paper_Label->setText(ui->Paper_Label->text());
    mu->Label19->setText(ui->Label21->text());
    mu->Label21->setText(ui->Label19->text());
    mu->ZoomPress_Label->setText(ui->ZoomPress_Label->text());

    // The main window's handlers write the free zoom's label themselves, so they must run after
    // the copies above, which would otherwise overwrite their text. CheckBox2 stands for the
    // centimetre form.
    if (m->ZoomMode == app::kZoomFree) {
        if (mu->CheckBox1->isChecked())
            m->CheckBox1Click(this);
        else
            m->CheckBox2Click(this);
    }

    m->SetMarginLabel(ui->CheckBox3->isChecked());
    m->ShowMarginChoice();
}

// Nothing is undone here: the controls keep the abandoned choices until the next showing reloads
// them from the main window.
void TOptionDialog::Button2Click(QObject*) { done(ui::mrCancel); }

void TOptionDialog::FreeSizeButtonClick(QObject* Sender)
{
    // Sender must be the clicked button, as its tag picks the panel. Exactly one panel is visible:
    // tag 0 shows Panel1, 1 shows Panel2 and any other value, such as 2, shows Panel3.
    const int tag = ui::tagOf(Sender);
    auto* fs = FSizeDialog->ui.get();
    fs->Panel1->setVisible(tag == 0);
    fs->Panel2->setVisible(tag == 1);
    fs->Panel3->setVisible(tag != 0 && tag != 1);
    ui::prompter().showModal(FSizeDialog);
}

// ---------------------------------------------------------------------------------------
// Summary texts

void TOptionDialog::DPI1_EditChange(QObject*) { ui->BW_Label->setText(ui->DPI1_Edit->text()); }
// Shows the text as typed, number or not; the conversion waits until ApplyResolutions.
void TOptionDialog::DPI2_EditChange(QObject*) { ui->Color_Label->setText(ui->DPI2_Edit->text()); }
void TOptionDialog::DPI3_EditChange(QObject*) { ui->Harf_Label->setText(ui->DPI3_Edit->text()); }
void TOptionDialog::Color_HightClick(QObject*) { ui->Label21->setText(kHighQuality); }
void TOptionDialog::RadioButton3Click(QObject*) { ui->Label21->setText(kDraft); }

// The zoom text is the box's own caption, so a changed caption also changes what the main window
// shows. The ticked state is not looked at: a box being unticked writes its text too, and the
// handler that runs last decides what remains.
void TOptionDialog::FixedZoomClicked(QCheckBox* box)
{
    ui->Label19->setText(kKeepAspect);
    ui->ZoomPress_Label->setText(box->text());
}

void TOptionDialog::ZoomCheckBox1Click(QObject*) { FixedZoomClicked(ui->ZoomCheckBox1); }
void TOptionDialog::ZoomCheckBox2Click(QObject*) { FixedZoomClicked(ui->ZoomCheckBox2); }
void TOptionDialog::ZoomCheckBox3Click(QObject*) { FixedZoomClicked(ui->ZoomCheckBox3); }
void TOptionDialog::PressCheckBox1Click(QObject*) { FixedZoomClicked(ui->PressCheckBox1); }
void TOptionDialog::PressCheckBox2Click(QObject*) { FixedZoomClicked(ui->PressCheckBox2); }
void TOptionDialog::PressCheckBox3Click(QObject*) { FixedZoomClicked(ui->PressCheckBox3); }
void TOptionDialog::NoZoomClick(QObject*) { FixedZoomClicked(ui->NoZoom); }

void TOptionDialog::CheckBox4Click(QObject*)
{
    // Each half of the text follows one radio button in FSizeDialog, independently of the other.
    // With RadioButton1 checked and RadioButton2 not, the result is "%で指定:自由 , Cmで指定:保存".
    auto* fs = FSizeDialog->ui.get();
    const QString percent = fs->RadioButton1->isChecked() ? QStringLiteral("%で指定:自由 , ")
                                                          : QStringLiteral("%で指定:保存 , ");
    const QString cm = fs->RadioButton2->isChecked() ? QStringLiteral("Cmで指定:自由")
                                                     : QStringLiteral("Cmで指定:保存");
    ui->Label19->setText(percent + cm);
    ui->ZoomPress_Label->setText(kFreeValues);
}

// Runs on an untick as well. Clicking Ｂ５ while Ａ４ is ticked first writes Ａ４, as the press unticks
// that box, and then Ｂ５ once the click completes.
void TOptionDialog::EvenCheckBox1Click(QObject*) { ui->Paper_Label->setText(QStringLiteral("葉書")); }
void TOptionDialog::EvenCheckBox2Click(QObject*) { ui->Paper_Label->setText(QStringLiteral("Ｂ５")); }
void TOptionDialog::EvenCheckBox3Click(QObject*) { ui->Paper_Label->setText(QStringLiteral("Ａ４")); }

// ---------------------------------------------------------------------------------------
// Press handlers. The pressed box itself is left alone: a completed left click toggles it
// afterwards, and its click handler runs last.

void TOptionDialog::UntickOthers(QCheckBox* pressed, const std::vector<QCheckBox*>& group)
{
    // A box that is already unticked does not change, so its click handler stays quiet and the
    // summary is touched only by boxes that lose a tick.
    for (QCheckBox* b : group)
        if (b != pressed) ui::setChecked(b, false);
}

void TOptionDialog::UntickOtherZooms(QCheckBox* pressed)
{
    std::vector<QCheckBox*> group;
    for (const FixedZoomBox& z : FixedZoomBoxes()) group.push_back(z.box);
    // CheckBox4 is not among the fixed zooms and has to be added, or it would stay ticked beside
    // the pressed box. Being last, it also writes the summary last if several boxes were ticked.
    group.push_back(ui->CheckBox4);
    UntickOthers(pressed, group);
}

void TOptionDialog::UntickOtherReadSizes(QCheckBox* pressed)
{
    // The read sizes form a group of their own, so pressing one leaves the zoom boxes alone.
    UntickOthers(pressed, {ui->EvenCheckBox1, ui->EvenCheckBox2, ui->EvenCheckBox3});
}

void TOptionDialog::ZoomCheckBox1MouseDown(QObject*) { UntickOtherZooms(ui->ZoomCheckBox1); }

// The one exception to the group's order: the same-size box goes before the reductions.
// Each ticked box runs its click handler as it is unticked, so the last one of several
// ticked (through the keyboard) writes the summary a press leaves.
void TOptionDialog::ZoomCheckBox2MouseDown(QObject*)
{
    // With NoZoom and PressCheckBox1 both ticked, this order leaves PressCheckBox1's text in the
    // summary after the press, where UntickOtherZooms would leave NoZoom's.
    const auto boxes = FixedZoomBoxesSameSizeFirst();
    std::vector<QCheckBox*> group(boxes.begin(), boxes.end());
    group.push_back(ui->CheckBox4);
    UntickOthers(ui->ZoomCheckBox2, group);
}

void TOptionDialog::ZoomCheckBox3MouseDown(QObject*) { UntickOtherZooms(ui->ZoomCheckBox3); }
void TOptionDialog::PressCheckBox1MouseDown(QObject*) { UntickOtherZooms(ui->PressCheckBox1); }
void TOptionDialog::PressCheckBox2MouseDown(QObject*) { UntickOtherZooms(ui->PressCheckBox2); }
void TOptionDialog::PressCheckBox3MouseDown(QObject*) { UntickOtherZooms(ui->PressCheckBox3); }
void TOptionDialog::NoZoomMouseDown(QObject*) { UntickOtherZooms(ui->NoZoom); }
void TOptionDialog::CheckBox4MouseDown(QObject*) { UntickOtherZooms(ui->CheckBox4); }
void TOptionDialog::EvenCheckBox1MouseDown(QObject*) { UntickOtherReadSizes(ui->EvenCheckBox1); }
void TOptionDialog::EvenCheckBox2MouseDown(QObject*) { UntickOtherReadSizes(ui->EvenCheckBox2); }
void TOptionDialog::EvenCheckBox3MouseDown(QObject*) { UntickOtherReadSizes(ui->EvenCheckBox3); }

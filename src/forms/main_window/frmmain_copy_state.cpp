// The copy-state operations of the main window: the read size and zoom applied to the
// labels, the print-size derivation and the proportional centimetre step.
#include "forms/main_window/frmmain.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

// Must run before DerivePrintSize, which works from the inches set here. A listed size brings its
// own inches, and only the free mode converts from centimetres.
void TfrmMain::ApplyReadSize()
{
    if (const app::ReadSize* r = app::FindReadSize(ReadSizeMode)) {
        ReadWidthInch = r->widthInch;
        ReadHeightInch = r->heightInch;
        ui->Paper_Label->setText(QString::fromUtf8(r->label));
    } else if (ReadSizeMode == app::kReadFree) {
        ReadWidthInch = static_cast<float>(FreeWidthCm * app::kInchPerCm);
        ReadHeightInch = static_cast<float>(FreeHeightCm * app::kInchPerCm);
        ui->Paper_Label->setText(app::FreeReadSizeLabel(FreeHeightCm, FreeWidthCm));
    }
    // Any other mode (an edited settings file) leaves the inches and the label.
}

// A listed zoom sets just the label and leaves ZoomVPct as it stands; only the free zoom takes its
// percentages from the dialog's edits.
void TfrmMain::ApplyZoomAtStart()
{
    if (const app::ZoomChoice* z = app::FindZoom(ZoomMode)) {
        ui->ZoomPress_Label->setText(QString::fromUtf8(z->label));
        return;
    }
    if (ZoomMode != app::kZoomFree) return;  // the label keeps its form text
    ShowFreeZoomSwitches(true);
    // Text that is no number ends the method here through the error FormCreate reports, so the
    // label is not touched.
    ZoomVPct = app::StrToFloat(FSizeDialog->ui->Edit1->text());
    ZoomHPct = app::StrToFloat(FSizeDialog->ui->Edit2->text());
    if (ui->CheckBox1->isChecked()) {
        if (ZoomAspectFixed)
            ui->ZoomPress_Label->setText(app::FloatToStr(ZoomVPct) + QStringLiteral(" %"));
        else
            ui->ZoomPress_Label->setText(app::FloatToStr(ZoomVPct) + QStringLiteral(" % X ") +
                                         app::FloatToStr(ZoomHPct) + QStringLiteral(" %"));
    } else {
        ui->ZoomPress_Label->setText(PrintCmLabel());
    }
}

void TfrmMain::DerivePrintSize()
{
    // Only the vertical percentage goes in; ZoomHPct has no part in the print size.
    const app::PrintSize p =
        app::DerivePrintSize(ReadWidthInch, ReadHeightInch, ZoomVPct, ReadSizeMode);
    // Stored after the derivation has succeeded, so a size too large for an integer leaves both
    // old values.
    PrintWidth = p.width;
    PrintHeight = p.height;
}

void TfrmMain::ProportionalCmStep()
{
    // The checked radio button picks the leading edit; the other is overwritten. The leading
    // side's inches are passed first, so the two calls swap them.
    auto* d = FSizeDialog->ui.get();
    // A read area without proportions stops the step like a failed conversion.
    if (d->RadioButton3->isChecked()) {
        const double lead = app::StrToFloat(d->Edit9->text());
        ui::setText(d->Edit10, app::FollowingCm(lead, ReadHeightInch, ReadWidthInch));
    } else {
        const double lead = app::StrToFloat(d->Edit10->text());
        ui::setText(d->Edit9, app::FollowingCm(lead, ReadWidthInch, ReadHeightInch));
    }
    // Built from the edits' text, so it has to follow the update above.
    ui->ZoomPress_Label->setText(PrintCmLabel());
}

// Height comes first; swapped arguments would still compile. BitBtn6Click calls this before
// FreeReadCmLabel, which reads the edits filled here.
void TfrmMain::SetFreeReadCm(double heightCm, double widthCm)
{
    FreeHeightCm = heightCm;
    FreeWidthCm = widthCm;
    ui::setText(FSizeDialog->ui->Edit3, app::FloatToStr(FreeHeightCm));
    ui::setText(FSizeDialog->ui->Edit4, app::FloatToStr(FreeWidthCm));
}

QString TfrmMain::FreeReadCmLabel() const
{
    return FSizeDialog->ui->Edit3->text() + QStringLiteral(" cm X ") + FSizeDialog->ui->Edit4->text() +
           QStringLiteral("cm");
}

// Takes the text as it stands, without conversion, so an edit holding no number cannot fail here.
QString TfrmMain::PrintCmLabel() const
{
    return FSizeDialog->ui->Edit9->text() + QStringLiteral(" Cm X ") + FSizeDialog->ui->Edit10->text() +
           QStringLiteral(" Cm");
}

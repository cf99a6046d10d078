// The copier's panel, opened from the menu: its OK keeps the choices for the copies that
// follow and writes them to copier.conf.
#include "forms/main_window/frmmain.h"

#include "forms/copier_dialog.h"
#include "forms/form.h"
#include "platform/prompter.h"

void TfrmMain::N3Click(QObject*)
{
    TCopierDialog dialog(CopierChoices);
    if (ui::prompter().showModal(&dialog) != QDialog::Accepted) return;
    CopierChoices = dialog.Chosen();
    // The choices hold for this run even when they cannot be kept for the next.
    if (!copier::SaveOptions(CopierChoices))
        ui::prompter().message(QStringLiteral("コピー機能の設定を保存できませんでした。\n%1").arg(copier::OptionsPath()),
                               ui::applicationTitle(), ui::Icon::None);
}

bool TfrmMain::ApplyCopierLayout(ImgKitDC job) const
{
    ImgKitJobLayout layout;
    if (CopierChoices.twoSidedPrints()) layout.sides = CopierChoices.binding() == copier::Binding::Long ? 1 : 2;
    layout.collate = CopierChoices.collate();
    layout.toPrinter = CopierChoices.toPrinter();
    layout.toPdf = CopierChoices.toPdf();
    layout.pdfFolder = CopierChoices.pdfFolder();
    return ImgKitPrintLayout(job, &layout) != 0 || !layout.toPdf;
}

// Printing the held image on the default printer at the size the copy state asks for.
#include "forms/main_window/frmmain.h"

#include "forms/fsizedialog.h"
#include "logic/print_plan.h"
#include "platform/debug_log.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

copy::PrintInputs TfrmMain::CurrentPrintInputs() const
{
    copy::PrintInputs in;
    in.printWidth = PrintWidth;
    in.printHeight = PrintHeight;
    in.readWidthInch = ReadWidthInch;
    in.readHeightInch = ReadHeightInch;
    in.zoomMode = ZoomMode;
    in.zoomVPct = ZoomVPct;
    in.zoomHPct = ZoomHPct;
    in.zoomAspectFixed = ZoomAspectFixed;
    in.marginAware = MarginAware;
    in.centimetresOn = !ui->CheckBox2->isHidden() && ui->CheckBox2->isChecked();
    in.percentTicked = ui->CheckBox1->isChecked();
    in.verticalCm = FSizeDialog->ui->Edit9->text();
    in.horizontalCm = FSizeDialog->ui->Edit10->text();
    return in;
}

void TfrmMain::BitBtn1Click(QObject*)
{
    // Nothing held (the first copy of a run was aborted): nothing to print.
    if (WorkImage == 0) return;
    ImgKitDC dc = nullptr;
    PrintWorkImage(dc, ImgKitGetPrinterDC);
    if (dc) ImgKitReleasePrinterDC(dc);
}

bool TfrmMain::PrintWorkImage(ImgKitDC& job, ImgKitDC (*open)())
{
    if (WorkImage == 0) return true;
    // A combined or ID-card sheet prints at 100 % of the sheet, whatever the zoom says.
    const copy::PrintInputs in = SheetHeld ? SheetPrintInputs() : CurrentPrintInputs();
    PrintRect rect = copy::BasePrintRect(in);
    ScopedImage image(ImgKitCopy(WorkImage, QString(), QString()));
    if (copy::NeedsReshape(in)) {
        if (!ImgKitImageInfo(image.get(), &ImageInfo)) {
            ui::prompter().message(QStringLiteral("縦横比を固定しない変形ができませんでした。"),
                                   ui::applicationTitle(), ui::Icon::None);
            return false;
        }
        // A read size of zero stops here with its message; the copy is released.
        const copy::Reshape size = copy::ReshapeFor(in, ImageInfo.Width, ImageInfo.Height, rect);
        image = ScopedImage(ImgKitImageSize(image.get(), QString(), QString(), size.width, size.height));
    }
    if (!image) return true;
    if (!job) {
        job = open();
        // A PDF file that the copy asks for and that cannot be made ends the copy there.
        if (!ApplyCopierLayout(job)) return false;
    }
    // The printer reports its own failures; the results only go to the debug log.
    const int started = ImgKitPrintStart(job, 0);
    ImgKitPrint(this, job, image.get(), &rect, 0);
    const int ended = ImgKitPrintEnd(job);
    qCDebug(lcMirabo) << "print start" << started << "end" << ended;
    return true;
}

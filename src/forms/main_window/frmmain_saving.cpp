// Saving the held image as BMP, JPEG or PDF with its info file.
#include "forms/main_window/frmmain.h"

#include "forms/okbottomdlg.h"
#include "imaging/imgkit.h"
#include "logic/info_file.h"
#include "logic/print_plan.h"
#include "platform/prompter.h"

#include <memory>

namespace {

void Tell(const QString& text) { ui::prompter().message(text, ui::applicationTitle(), ui::Icon::None); }

// The chosen name, or the name with the extension added when it holds none of that kind
// anywhere (upper case compared; the name keeps its own case).
QString WithExtension(const QString& chosen, const QString& upperExt)
{
    return chosen.toUpper().contains(upperExt) ? chosen : chosen + upperExt;
}

// The size a print of the held image has: the print rectangle, with the free zoom's own
// width and height when its aspect ratio is not kept (the print resizes the pixels to it;
// a PDF page takes the pixels as they are).
PrintRect PrintedSize(const copy::PrintInputs& in, ImgHandle image)
{
    PrintRect rect = copy::BasePrintRect(in);
    if (copy::NeedsReshape(in)) {
        ImageInfo info{};
        ImgKitImageInfo(image, &info);
        copy::ReshapeFor(in, info.Width, info.Height, rect);
    }
    return rect;
}

// The quality dialog, whose OK sets JpegQuality and SaveMono.
void AskQuality()
{
    const auto dialog = std::make_unique<TOKBottomDlg>();
    ui::prompter().showModal(dialog.get());
}

}  // namespace

void TfrmMain::BitBtn5Click(QObject*)
{
    const ui::FileDialogAnswer answer = ui::prompter().saveFile(this, SaveDialog1);
    if (!answer.accepted) return;
    SaveDialog1.fileName = answer.fileName;
    SaveDialog1.filterIndex = answer.filterIndex;
    const QString chosen = answer.fileName;

    QString fileName;
    // An info file named as the image would overwrite the image just saved (a name such
    // as "scan.bmp.cpi"): refused with the save's own message before anything is written.
    const auto nameTakenByInfoFile = [&](const char* failed) {
        if (image_info::InfoFileName(fileName) != fileName) return false;
        Tell(QString::fromUtf8(failed) + fileName);
        return true;
    };
    try {
        ImgKitImageInfo(WorkImage, &ImageInfo);
        const int kind = ImageInfo.ColorKind;
        const bool colour = kind == kKindGrey8 || kind == kKindPalette8 || kind == kKindColour24;
        if (answer.filterIndex == 3) {
            // Every kind of image goes into a PDF; a colour image as JPEG at the quality
            // asked for, anything else losslessly.
            fileName = WithExtension(chosen, QStringLiteral(".PDF"));
            if (nameTakenByInfoFile("P:イメージの保存が出来ませんでした。\r\n")) return;
            const PrintRect page = PrintedSize(CurrentPrintInputs(), WorkImage);
            if (colour) AskQuality();
            if (ImgKitPdfFileSave(fileName, WorkImage, QStringLiteral("ファイルに保存"),
                                  QStringLiteral("PDFにて保存中"), &page, JpegQuality, colour ? SaveMono : 0) == 0) {
                Tell(QStringLiteral("P:イメージの保存が出来ませんでした。\r\n") + fileName);
                return;
            }
        } else if (answer.filterIndex == 2 && colour) {
            fileName = WithExtension(chosen, QStringLiteral(".JPG"));
            if (nameTakenByInfoFile("J:イメージの保存が出来ませんでした。\r\n")) return;
            AskQuality();
            if (ImgKitJpegFileSave(fileName, WorkImage, QStringLiteral("ファイルに保存"),
                                   QStringLiteral("JPGにて保存中"), JpegQuality, SaveMono) == 0) {
                Tell(QStringLiteral("J:イメージの保存が出来ませんでした。\r\n") + fileName);
                return;
            }
        } else {
            fileName = WithExtension(chosen, QStringLiteral(".BMP"));
            if (nameTakenByInfoFile("B:イメージの保存が出来ませんでした。\r\n")) return;
            if (ImgKitBmpFileSave(fileName, WorkImage, QStringLiteral("ファイルに保存"),
                                  QStringLiteral("BMPにて保存中"), 0) == 0) {
                Tell(QStringLiteral("B:イメージの保存が出来ませんでした。\r\n") + fileName);
                return;
            }
        }
    } catch (const std::exception&) {
        Tell(QStringLiteral("エラー！？"));
        return;
    }
    // The image stays saved when its info file cannot be written.
    if (!image_info::WriteInfoFile(fileName, *this)) Tell(QStringLiteral("ミラボ用情報が作れませんでした。"));
}

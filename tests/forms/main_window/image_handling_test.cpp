// The image handling of the main window: effects, saving with the quality dialog and the
// info file, loading. Copies are made by putting images into ScanImage and WorkImage and
// setting the buttons as a copy sets them.
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "imaging/files/image_files.h"
#include "imaging/images/image_store.h"
#include "imaging/kernels/display.h"
#include "logic/convert.h"
#include "logic/cp932.h"
#include "logic/info_file.h"
#include "support/app_fixture.h"
#include "support/files.h"
#include "support/images.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_okbottomdlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

const QString kError = QString::fromUtf8("エラー！？");
const QString kNoInfo = QString::fromUtf8(
    "ミラボ用情報ファイルが開けませんでした。\r\n縦横の比率を保持しイメージの読込サイズを\r\n"
    "システムが決めて開きます。");

QByteArray sjis(const char* utf8) { return app::ToCp932(QString::fromUtf8(utf8)); }

using testing_support::ReadAll;

void WriteAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(testing_support::WriteAll(path, bytes)); }

using testing_support::HoldCopy;
using testing_support::ImageOf;
using testing_support::MeanDifference;

using testing_support::Live;

class ImageHandling : public testing_support::StartedAppFixture {
protected:
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        u = frmMain->ui.get();
        d = FSizeDialog->ui.get();
    }

    QImage work() const { return ImageOf(frmMain->WorkImage); }
    QString path(const QString& name) const { return QDir(startDir()).filePath(name); }
    void answerFile(const QString& name, int filterIndex = 1)
    {
        prompter->fileAnswers.push_back({true, path(name), filterIndex});
    }
    // Runs `probe` at every message, to see the state at the moment the user reads it.
    void probeMessages(std::function<void()> probe) { prompter->beforeMessage = std::move(probe); }
    void stopProbe() { prompter->beforeMessage = nullptr; }
    QStringList imageFolder() const
    {
        QStringList l = QDir(startDir()).entryList(QDir::Files);
        l.removeAll(QStringLiteral("ミラボ.ini"));
        l.sort();
        return l;
    }

    Ui::TfrmMain* u = nullptr;
    Ui::TFSizeDialog* d = nullptr;
};

QImage Colour(int w = 24, int h = 16, unsigned seed = 1) { return testing_support::Random(w, h, QImage::Format_RGB888, seed); }

QImage Mono(int w = 24, int h = 16) { return testing_support::RandomOneBit(w, h); }

// ---- Effects --------------------------------------------------------------------------

TEST_F(ImageHandling, AfterABlackAndWhiteCopyThreeEffectsRefuseAndThreeWork)
{
    const QImage page = Mono();
    HoldCopy(page, true);
    const ImgHandle before = frmMain->WorkImage;
    const struct { void (TfrmMain::*click)(QObject*); const char* refusal; } refused[] = {
        {&TfrmMain::EmbosButtonClick, "原色処理時のみ有効！"},
        {&TfrmMain::AnFourcseButtonClick, "白黒コピーでは処理できません！"},
        {&TfrmMain::OutLineButtonClick, "白黒コピーでは処理できません！"},
    };
    for (const auto& r : refused) {
        prompter->messages.clear();
        (frmMain->*r.click)(frmMain);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8(r.refusal)});
        EXPECT_EQ(frmMain->WorkImage, before);
        EXPECT_EQ(work(), page);
    }
    prompter->messages.clear();

    frmMain->NPRClick(u->NPR);
    QImage negative = page;
    negative.invertPixels();
    EXPECT_EQ(work().convertToFormat(QImage::Format_Grayscale8), negative.convertToFormat(QImage::Format_Grayscale8));
    EXPECT_EQ(frmMain->WorkImage, before);  // in place

    frmMain->RLRClick(u->RLR);
    EXPECT_NE(frmMain->WorkImage, before);
    EXPECT_FALSE(Live(before));
    EXPECT_EQ(work().convertToFormat(QImage::Format_Grayscale8),
              negative.mirrored(true, false).convertToFormat(QImage::Format_Grayscale8));

    const QImage mirrored = work();
    frmMain->ULRClick(u->ULR);
    EXPECT_NE(work(), mirrored);
    EXPECT_EQ(work().size(), page.size());
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(ImageOf(frmMain->ScanImage), page);  // the acquired image is never touched
}

TEST_F(ImageHandling, MirrorTwiceGivesTheFirstOrientationInANewImageEachTime)
{
    const QImage page = Colour();
    HoldCopy(page, false);
    const int live = imaging::LiveCount();
    const ImgHandle first = frmMain->WorkImage;
    frmMain->RLRClick(u->RLR);
    const ImgHandle second = frmMain->WorkImage;
    EXPECT_NE(second, first);
    EXPECT_EQ(work(), page.mirrored(true, false));
    frmMain->RLRClick(u->RLR);
    EXPECT_NE(frmMain->WorkImage, second);
    EXPECT_NE(frmMain->WorkImage, first);
    EXPECT_EQ(work(), page);
    EXPECT_FALSE(Live(first));
    EXPECT_FALSE(Live(second));
    EXPECT_EQ(imaging::LiveCount(), live);  // each replaced image was released
}

TEST_F(ImageHandling, AFailedEffectGoesBackToTheUnadjustedImage)
{
    // The density adjustment made WorkImage darker than the acquired image.
    const QImage scanned = Colour(24, 16, 3);
    QImage adjusted = scanned;
    for (int y = 0; y < adjusted.height(); ++y)
        for (qsizetype i = 0; i < adjusted.bytesPerLine(); ++i) adjusted.scanLine(y)[i] /= 2;
    HoldCopy(scanned, false, adjusted);
    const int live = imaging::LiveCount();
    frmMain->RLRClick(u->RLR);
    const ImgHandle mirrored = frmMain->WorkImage;

    // Emboss takes only grey images: the message comes first, then the restore.
    ImgHandle atMessage = 0;
    probeMessages([&] { atMessage = frmMain->WorkImage; });
    frmMain->EmbosButtonClick(u->EmbosButton);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8("エンボス処理に失敗しました\r\n減色処理時のみ有効")});
    EXPECT_EQ(atMessage, mirrored);
    EXPECT_EQ(work(), scanned);  // neither mirrored nor adjusted
    EXPECT_FALSE(Live(mirrored));
    EXPECT_EQ(imaging::LiveCount(), live);
}

TEST_F(ImageHandling, FailureMessagesComeBeforeOrAfterTheRestoreAsEachEffectHasIt)
{
    // Blur and outline take only colour images: on grey they restore first, then tell.
    const QImage grey = testing_support::Random(20, 20, QImage::Format_Grayscale8, 5);
    const struct {
        void (TfrmMain::*click)(QObject*);
        const char* text;
        bool restoredFirst;
    } cases[] = {
        {&TfrmMain::AnFourcseButtonClick, "ぼかし処理に失敗しました\r\n高品位読込み時のみ有効", true},
        {&TfrmMain::OutLineButtonClick, "輪郭抽出に失敗しました\r\n高品位読込み時のみ有効", true},
    };
    for (const auto& c : cases) {
        HoldCopy(grey, false);
        frmMain->NPRClick(u->NPR);
        const ImgHandle before = frmMain->WorkImage;
        QImage atMessage;
        probeMessages([&] { atMessage = work(); });
        prompter->messages.clear();
        (frmMain->*c.click)(frmMain);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(atMessage, grey) << c.text;
        EXPECT_NE(frmMain->WorkImage, before);
        EXPECT_FALSE(Live(before));
        EXPECT_EQ(work(), grey);
        stopProbe();
    }

    // A mirror that fails leaves no image while its message shows, then the restore.
    HoldCopy(grey, false);
    ImgKitMemFree(frmMain->WorkImage);  // a WorkImage the library no longer knows
    ImgHandle atMessage = 1;
    probeMessages([&] { atMessage = frmMain->WorkImage; });
    prompter->messages.clear();
    frmMain->RLRClick(u->RLR);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8("左右反転処理に失敗しました")});
    EXPECT_EQ(atMessage, 0u);
    EXPECT_EQ(work(), grey);

    // So does a mosaic: message first.
    ImgKitMemFree(frmMain->WorkImage);
    const ImgHandle gone = frmMain->WorkImage;
    prompter->messages.clear();
    frmMain->ULRClick(u->ULR);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8("モザイク処理に失敗しました")});
    EXPECT_EQ(atMessage, gone);
    EXPECT_EQ(work(), grey);
}

TEST_F(ImageHandling, AVisibleImageWindowShowsEachNewImageAndAHiddenOneIsLeftAlone)
{
    HoldCopy(Colour(), false);
    frmMain->RLRClick(u->RLR);
    EXPECT_NE(imaging::DisplayedImage(PrintImage), frmMain->WorkImage);
    EXPECT_FALSE(PrintImage->isVisible());

    frmMain->BitBtn8Click(u->BitBtn8);
    ASSERT_TRUE(PrintImage->isVisible());
    const QImage before = work();
    for (auto click : {&TfrmMain::NPRClick, &TfrmMain::RLRClick, &TfrmMain::ULRClick, &TfrmMain::ResetButtonClick}) {
        (frmMain->*click)(frmMain);
        EXPECT_EQ(imaging::DisplayedImage(PrintImage), frmMain->WorkImage);
    }
    EXPECT_NE(work(), before);
}

TEST_F(ImageHandling, ResetOfABlackAndWhiteCopyIsAFreshCopyOfTheAcquiredImage)
{
    const QImage page = Mono();
    HoldCopy(page, true);
    frmMain->NPRClick(u->NPR);
    frmMain->RLRClick(u->RLR);
    const int live = imaging::LiveCount();
    const ImgHandle effected = frmMain->WorkImage;
    u->TrackBar1->setValue(2);
    frmMain->ResetButtonClick(u->ResetButton);
    EXPECT_EQ(work(), page);
    EXPECT_NE(frmMain->WorkImage, frmMain->ScanImage);
    EXPECT_FALSE(Live(effected));
    EXPECT_EQ(imaging::LiveCount(), live);
    EXPECT_EQ(frmMain->ImageInfo.ColorKind, 0);
    EXPECT_EQ(frmMain->ImageInfo.Width, page.width());
    EXPECT_EQ(u->TrackBar1->value(), 2);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(ImageHandling, ResetOfAGreyImageReappliesTheDensityAtTheSlidersPresentPosition)
{
    // A grey page loaded (the save button stays off), changed by effects, then reset with
    // the slider at +2, factor 0.7.
    const QImage page = testing_support::Random(20, 10, QImage::Format_Grayscale8, 7);
    ASSERT_TRUE(imaging::SaveBmp(path("grey.bmp"), page));
    answerFile(QStringLiteral("grey.bmp"));
    frmMain->BitBtn6Click(u->BitBtn6);
    prompter->messages.clear();
    ASSERT_EQ(ImageOf(frmMain->ScanImage), page);
    frmMain->NPRClick(u->NPR);
    frmMain->RLRClick(u->RLR);
    frmMain->EmbosButtonClick(u->EmbosButton);
    const int live = imaging::LiveCount();
    u->TrackBar1->setValue(2);
    ASSERT_FALSE(u->BitBtn5->isEnabled());

    frmMain->ResetButtonClick(u->ResetButton);
    QImage expected = page;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) expected.scanLine(y)[x] = uchar(int(page.constScanLine(y)[x] * static_cast<long double>(0.7)));
    EXPECT_EQ(work(), expected);
    EXPECT_EQ(frmMain->ImageInfo.ColorKind, 3);
    EXPECT_TRUE(u->BitBtn5->isEnabled());
    EXPECT_EQ(imaging::DisplayedImage(PrintImage), frmMain->WorkImage);
    EXPECT_EQ(imaging::LiveCount(), live);
    EXPECT_TRUE(prompter->messages.empty());
}

// ---- Saving ---------------------------------------------------------------------------

TEST_F(ImageHandling, SaveNamesFollowTheFilterTheImageAndTheChosenName)
{
    const QByteArray bmp("BM"), jpeg("\xFF\xD8"), pdf("%PDF");
    const struct {
        const char* chosen;
        int filter;
        bool colour;
        const char* image;
        const char* info;
        QByteArray magic;
        bool dialog;  // the quality dialog
    } cases[] = {
        {"photo", 2, true, "photo.JPG", "photo.cpi", jpeg, true},
        {"photo.jpg", 2, true, "photo.jpg", "photo.cpi", jpeg, true},      // keeps its own case
        {"x.jpg.old", 2, true, "x.jpg.old", "x.jpg.cpi", jpeg, true},      // ".JPG" anywhere
        {"a.jpg", 2, false, "a.jpg.BMP", "a.jpg.cpi", bmp, false},         // black and white: BMP
        {"scan", 1, true, "scan.BMP", "scan.cpi", bmp, false},             // no quality dialog
        {"scan.bmp", 1, true, "scan.bmp", "scan.cpi", bmp, false},
        {"写真.Bmp", 1, false, "写真.Bmp", "写真.cpi", bmp, false},
        {"doc", 3, true, "doc.PDF", "doc.cpi", pdf, true},                 // colour: asks the quality
        {"doc.pdf", 3, false, "doc.pdf", "doc.cpi", pdf, false},           // black and white: one bit
        {"a.jpg", 3, true, "a.jpg.PDF", "a.jpg.cpi", pdf, true},
        {"x.pdf.bak", 3, false, "x.pdf.bak", "x.pdf.cpi", pdf, false},
    };
    for (const auto& c : cases) {
        for (const QString& f : imageFolder()) QFile::remove(path(f));
        HoldCopy(c.colour ? Colour() : Mono(), !c.colour);
        prompter->modalsShown.clear();
        prompter->modalScripts.push_back([](QDialog* dlg) { static_cast<TOKBottomDlg*>(dlg)->ui->OKBtn->click(); });
        answerFile(QString::fromUtf8(c.chosen), c.filter);
        frmMain->BitBtn5Click(u->BitBtn5);
        prompter->modalScripts.clear();
        const QString image = QString::fromUtf8(c.image), info = QString::fromUtf8(c.info);
        QStringList expected{image, info};
        expected.sort();
        EXPECT_EQ(imageFolder(), expected) << c.chosen;
        EXPECT_EQ(prompter->modalsShown.size(), c.dialog ? 1u : 0u) << c.chosen;
        EXPECT_EQ(ReadAll(path(image)).left(c.magic.size()), c.magic) << c.chosen;
        EXPECT_EQ(ReadAll(path(info)), sjis("3/8.27/11.68/  <-ここの値は変更しないで下さい.")) << c.chosen;
        EXPECT_TRUE(prompter->messages.empty()) << c.chosen;
    }
    // The dialog's settings; it keeps the name and the filter chosen last.
    ASSERT_FALSE(prompter->fileRequests.empty());
    const ui::FileDialogRequest& first = prompter->fileRequests.front();
    EXPECT_EQ(first.filter, "BMP|*.BMP|JPG|*.JPG|PDF|*.PDF");
    EXPECT_EQ(first.filterIndex, 1);
    EXPECT_EQ(first.defaultExt, "BMP");
    EXPECT_EQ(first.fileName, "ミラボｲﾒｰｼﾞ.BMP");
    EXPECT_EQ(prompter->fileRequests[1].fileName, path("photo"));
    EXPECT_EQ(prompter->fileRequests[1].filterIndex, 2);
}

TEST_F(ImageHandling, TheQualityDialogKeepsEditAndScrollBarInStepAndSetsQualityOnOk)
{
    HoldCopy(Colour(), false);
    const auto save = [&](std::function<void(TOKBottomDlg*)> script) {
        prompter->modalScripts.push_back([script](QDialog* dlg) { script(static_cast<TOKBottomDlg*>(dlg)); });
        answerFile(QStringLiteral("q.jpg"), 2);
        frmMain->BitBtn5Click(u->BitBtn5);
        ASSERT_TRUE(prompter->modalScripts.empty());
    };

    // Closed by its close box on the first save: the values the program started with.
    save([](TOKBottomDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "画質設定");
        EXPECT_EQ(dlg->ui->Edit1->text(), "25");
        EXPECT_EQ(dlg->ui->ScrollBar1->value(), 25);
        EXPECT_TRUE(dlg->ui->RB1->isChecked());
        dlg->ui->RB2->click();
        dlg->close();
    });
    EXPECT_EQ(frmMain->JpegQuality, 0);
    EXPECT_EQ(frmMain->SaveMono, 0);
    EXPECT_EQ(ReadAll(path("q.jpg")).left(2), "\xFF\xD8");

    // The initial level 25 gives 75.
    save([](TOKBottomDlg* dlg) { dlg->ui->OKBtn->click(); });
    EXPECT_EQ(frmMain->JpegQuality, 75);
    EXPECT_EQ(frmMain->SaveMono, 0);

    // 0 typed becomes 1, and the scroll bar follows: the best quality, 99.
    save([](TOKBottomDlg* dlg) {
        dlg->ui->Edit1->selectAll();
        QTest::keyClicks(dlg->ui->Edit1, "0");
        EXPECT_EQ(dlg->ui->Edit1->text(), "1");
        EXPECT_EQ(dlg->ui->ScrollBar1->value(), 1);
        dlg->ui->OKBtn->click();
    });
    EXPECT_EQ(frmMain->JpegQuality, 99);

    // The scroll bar's right end, 99, in black and white: quality 1, a grey file.
    save([](TOKBottomDlg* dlg) {
        dlg->ui->ScrollBar1->setValue(99);
        EXPECT_EQ(dlg->ui->Edit1->text(), "99");
        dlg->ui->RB2->click();
        dlg->ui->OKBtn->click();
    });
    EXPECT_EQ(frmMain->JpegQuality, 1);
    EXPECT_EQ(frmMain->SaveMono, 1);
    {
        const ImgHandle loaded = ImgKitFileLoad(path("q.jpg"), "", "");
        ImageInfo info{};
        ImgKitImageInfo(loaded, &info);
        EXPECT_EQ(info.ColorKind, 3);
        ImgKitMemFree(loaded);
    }

    // Typed level in step with the bar; a new dialog opens with its initial values.
    save([](TOKBottomDlg* dlg) {
        EXPECT_EQ(dlg->ui->Edit1->text(), "25");
        dlg->ui->Edit1->selectAll();
        QTest::keyClicks(dlg->ui->Edit1, "40");
        EXPECT_EQ(dlg->ui->ScrollBar1->value(), 40);
        dlg->close();
    });
    EXPECT_EQ(frmMain->JpegQuality, 1);  // kept by the close box
    EXPECT_EQ(frmMain->SaveMono, 1);

    // An empty edit is no integer: OK stores SaveMono only and the dialog stays open.
    prompter->messages.clear();
    save([](TOKBottomDlg* dlg) {
        dlg->ui->Edit1->selectAll();
        QTest::keyClick(dlg->ui->Edit1, Qt::Key_Delete);
        EXPECT_EQ(dlg->ui->ScrollBar1->value(), 25);
        QTest::mouseClick(dlg->ui->OKBtn, Qt::LeftButton);  // RB1 is selected: colour
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), 0);
        dlg->close();
    });
    EXPECT_EQ(prompter->messageTexts(),
              (QStringList{QStringLiteral("'' は整数ではありません"), QStringLiteral("'' は整数ではありません")}));
    EXPECT_EQ(frmMain->SaveMono, 0);
    EXPECT_EQ(frmMain->JpegQuality, 1);
}

// A PDF is one page of the size the copy would print at, holding the copy's pixels as
// they are: JPEG at the quality dialog's level for a colour image, lossless otherwise.
TEST_F(ImageHandling, APdfIsOnePageOfThePrintSizeWithTheImagesOwnPixels)
{
    const int w = 827, h = 1168;  // an A4 page at 100 dpi
    QImage grey(w, h, QImage::Format_Grayscale8), rgb32(w, h, QImage::Format_RGB32);
    const QImage colour = Colour(w, h, 5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            grey.scanLine(y)[x] = uchar((x + 2 * y) % 256);
            rgb32.setPixel(x, y, colour.pixel(x, y));
        }
    const struct {
        const char* what;
        QImage image;
        bool dialog;      // a colour image: the quality dialog is asked
        bool blackWhite;  // its "白黒保存"
        const char* colourSpace;
        int bpc;
        const char* encoding;
        double meanDifference;  // of the pixels poppler decodes, at most
    } cases[] = {
        {"colour", colour, true, false, "rgb", 8, "jpeg", 12},
        {"colour saved in black and white", colour, true, true, "gray", 8, "jpeg", 12},
        {"reduced colour (grey)", grey, true, false, "gray", 8, "jpeg", 1},
        {"black and white", Mono(w, h), false, false, "gray", 1, "image", 0},
        {"32-bit", rgb32, false, false, "rgb", 8, "image", 0},
    };
    ASSERT_EQ(frmMain->PrintWidth, 2092);   // A4 at 100 %, the margin allowed for
    ASSERT_EQ(frmMain->PrintHeight, 2857);
    const double pageWidthIn = 20.92 / 2.54, pageHeightIn = 28.57 / 2.54;
    for (const auto& c : cases) {
        HoldCopy(c.image, c.image.depth() == 1);
        prompter->modalsShown.clear();
        if (c.dialog)
            prompter->modalScripts.push_back([bw = c.blackWhite](QDialog* dlg) {
                auto* q = static_cast<TOKBottomDlg*>(dlg);
                q->ui->ScrollBar1->setValue(1);  // the best quality, 99
                if (bw) q->ui->RB2->click();
                q->ui->OKBtn->click();
            });
        answerFile(QStringLiteral("page"), 3);
        frmMain->BitBtn5Click(u->BitBtn5);
        EXPECT_TRUE(prompter->modalScripts.empty()) << c.what;
        prompter->modalScripts.clear();
        EXPECT_EQ(prompter->modalsShown.size(), c.dialog ? 1u : 0u) << c.what;
        EXPECT_TRUE(prompter->messages.empty()) << c.what;
        const QString pdf = path("page.PDF");

        const QSizeF page = testing_support::PdfPageSize(pdf);
        EXPECT_NEAR(page.width(), pageWidthIn * 72, 0.01) << c.what;
        EXPECT_NEAR(page.height(), pageHeightIn * 72, 0.01) << c.what;
        const auto images = testing_support::PdfImages(pdf);
        ASSERT_EQ(images.size(), 1u) << c.what;
        const testing_support::PdfImage& listed = images.front();
        EXPECT_EQ(listed.width, w) << c.what;
        EXPECT_EQ(listed.height, h) << c.what;
        EXPECT_EQ(listed.colour, c.colourSpace) << c.what;
        EXPECT_EQ(listed.bpc, c.bpc) << c.what;
        EXPECT_EQ(listed.encoding, c.encoding) << c.what;
        EXPECT_NEAR(listed.xppi, w / pageWidthIn, 1) << c.what;
        EXPECT_NEAR(listed.yppi, h / pageHeightIn, 1) << c.what;

        QTemporaryDir out;
        const QImage decoded = testing_support::PdfFirstImage(pdf, out.path());
        ASSERT_FALSE(decoded.isNull()) << c.what;
        const QImage::Format as = listed.colour == "gray" ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
        const QImage want = c.blackWhite ? imaging::GreyOf(c.image) : c.image.convertToFormat(as);
        EXPECT_LE(MeanDifference(decoded.convertToFormat(as), want), c.meanDifference) << c.what;
        EXPECT_EQ(ReadAll(path("page.cpi")), sjis("3/8.27/11.68/  <-ここの値は変更しないで下さい.")) << c.what;
    }
}

// The quality dialog's level sets the JPEG's quality; a free zoom whose aspect ratio is not
// kept gives the page its own width and height, the pixels staying as they are.
TEST_F(ImageHandling, APdfFollowsTheQualityLevelAndAFreeZoomsOwnProportions)
{
    const QImage colour = Colour(827, 1168, 7);
    HoldCopy(colour, false);
    const auto save = [&](const QString& name, int level) {
        prompter->modalScripts.push_back([level](QDialog* dlg) {
            static_cast<TOKBottomDlg*>(dlg)->ui->ScrollBar1->setValue(level);
            static_cast<TOKBottomDlg*>(dlg)->ui->OKBtn->click();
        });
        answerFile(name, 3);
        frmMain->BitBtn5Click(u->BitBtn5);
        QTemporaryDir out;
        return MeanDifference(testing_support::PdfFirstImage(path(name), out.path()).convertToFormat(QImage::Format_RGB888),
                              colour);
    };
    const double best = save(QStringLiteral("best.PDF"), 1), worst = save(QStringLiteral("worst.PDF"), 99);
    EXPECT_EQ(frmMain->JpegQuality, 1);
    EXPECT_LT(best * 3, worst);
    EXPECT_GT(QFileInfo(path("best.PDF")).size(), 5 * QFileInfo(path("worst.PDF")).size());

    // 50 % across, 100 % down, in per cent: 8.27 in × 2.54 × 50 and 11.69 in × 2.54 × 100.
    ASSERT_TRUE(u->CheckBox1->isChecked());
    frmMain->ZoomMode = 8;
    frmMain->ZoomAspectFixed = false;
    frmMain->ZoomHPct = 50;
    frmMain->ZoomVPct = 100;
    save(QStringLiteral("zoomed.PDF"), 25);
    const QSizeF page = testing_support::PdfPageSize(path("zoomed.PDF"));
    EXPECT_NEAR(page.width(), 10.50 / 2.54 * 72, 0.01);
    EXPECT_NEAR(page.height(), 29.69 / 2.54 * 72, 0.01);
    const auto images = testing_support::PdfImages(path("zoomed.PDF"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front().width, 827);
    EXPECT_EQ(images.front().height, 1168);
    EXPECT_NEAR(images.front().xppi, 827 / (10.50 / 2.54), 1);
    EXPECT_NEAR(images.front().yppi, 1168 / (29.69 / 2.54), 1);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(ImageHandling, AFailedSaveKeepsTheEarlierFilesAndWritesNoInfoFile)
{
    // Saves the held image as keep.BMP, keep.JPG and keep.PDF, the quality dialog of the
    // last two answered with OK.
    const auto saveAsEachKind = [this] {
        for (const auto& [name, filterIndex] : {std::pair{"keep.BMP", 1}, {"keep.JPG", 2}, {"keep.PDF", 3}}) {
            if (filterIndex > 1)
                prompter->modalScripts.push_back(
                    [](QDialog* dlg) { static_cast<TOKBottomDlg*>(dlg)->ui->OKBtn->click(); });
            answerFile(QString::fromUtf8(name), filterIndex);
            frmMain->BitBtn5Click(u->BitBtn5);
        }
    };
    HoldCopy(Colour(40, 30), false);
    saveAsEachKind();
    const QStringList files{"keep.BMP", "keep.JPG", "keep.PDF", "keep.cpi"};
    ASSERT_EQ(imageFolder(), files);
    const QByteArray bmp = ReadAll(path("keep.BMP")), jpeg = ReadAll(path("keep.JPG")), pdf = ReadAll(path("keep.PDF"));
    const QByteArray info = ReadAll(path("keep.cpi"));

    // Another image, another read size; a file size limit stops each write part way.
    HoldCopy(Colour(40, 30, 9), false);
    frmMain->ReadSizeMode = 1;
    {
        const testing_support::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active());
        saveAsEachKind();
    }

    EXPECT_EQ(prompter->messageTexts(), (QStringList{"B:イメージの保存が出来ませんでした。\r\n" + path("keep.BMP"),
                                                     "J:イメージの保存が出来ませんでした。\r\n" + path("keep.JPG"),
                                                     "P:イメージの保存が出来ませんでした。\r\n" + path("keep.PDF")}));
    EXPECT_EQ(ReadAll(path("keep.BMP")), bmp);
    EXPECT_EQ(ReadAll(path("keep.JPG")), jpeg);
    EXPECT_EQ(ReadAll(path("keep.PDF")), pdf);
    EXPECT_EQ(ReadAll(path("keep.cpi")), info);
    EXPECT_EQ(imageFolder(), files);  // and no temporary file left

    // A folder that does not exist.
    prompter->messages.clear();
    answerFile(QStringLiteral("no such folder/p"));
    frmMain->BitBtn5Click(u->BitBtn5);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"B:イメージの保存が出来ませんでした。\r\n" + path("no such folder/p.BMP")});

    // A cancelled dialog saves nothing.
    prompter->messages.clear();
    frmMain->BitBtn5Click(u->BitBtn5);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(imageFolder(), files);
}

// "scan.bmp.cpi" keeps its name (it holds ".BMP") and is its own info file's name: the
// info file would replace the image just written. Refused before anything is written,
// before the quality dialog too.
TEST_F(ImageHandling, ANameThatIsItsOwnInfoFilesIsRefusedBeforeAnythingIsWritten)
{
    HoldCopy(Colour(40, 30), false);
    const struct {
        const char* name;
        int filterIndex;
        const char* message;
    } cases[] = {
        {"scan.bmp.cpi", 1, "B:イメージの保存が出来ませんでした。\r\n"},
        {"photo.jpg.cpi", 2, "J:イメージの保存が出来ませんでした。\r\n"},
        {"page.pdf.cpi", 3, "P:イメージの保存が出来ませんでした。\r\n"},
    };
    for (const auto& c : cases) {
        prompter->messages.clear();
        answerFile(QString::fromUtf8(c.name), c.filterIndex);
        frmMain->BitBtn5Click(u->BitBtn5);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8(c.message) + path(QString::fromUtf8(c.name))});
    }
    EXPECT_TRUE(prompter->modalsShown.empty());
    EXPECT_EQ(imageFolder(), QStringList{});
}

TEST_F(ImageHandling, AnInfoFileThatCannotBeWrittenIsSaidAfterTheImageIsSaved)
{
    // A folder where the info file would go: the image is written, its info file is not.
    ASSERT_TRUE(QDir(startDir()).mkdir(QStringLiteral("keep.cpi")));
    HoldCopy(Colour(40, 30), false);
    answerFile(QStringLiteral("keep.BMP"));
    frmMain->BitBtn5Click(u->BitBtn5);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("ミラボ用情報が作れませんでした。")});
    EXPECT_FALSE(ReadAll(path("keep.BMP")).isEmpty());
    EXPECT_TRUE(QFileInfo(path("keep.cpi")).isDir());
}

// ---- Loading --------------------------------------------------------------------------

// Sizes no page has: before, 2e9 stopped the load part-way with the read size already
// overwritten, 50000 made a 32767-pixel window, 0 and negative sizes printed a blank
// page. Each now takes the fallback with its message, and the load completes.
TEST_F(ImageHandling, AbsurdInfoFilesTakeTheFallbackAndTheWindowStaysOnTheScreen)
{
    ASSERT_TRUE(imaging::SaveBmp(path("page.BMP"), Colour(20, 40)));
    const int screenWidth = PrintImage->screen()->availableGeometry().width();
    for (const char* info : {"4/2e9/44/", "4/50000/1/", "4/-8.27/11.68/", "4/0/11.68/", "3/8.27/0/"}) {
        WriteAll(path("page.cpi"), QByteArray(info) + sjis("  <-ここの値は変更しないで下さい."));
        prompter->messages.clear();
        frmMain->ReadSizeMode = 3;
        answerFile(QStringLiteral("page.BMP"));
        EXPECT_NO_THROW(frmMain->BitBtn6Click(u->BitBtn6)) << info;
        EXPECT_EQ(prompter->messageTexts(), QStringList{kNoInfo}) << info;
        EXPECT_EQ(frmMain->ReadSizeMode, 4) << info;
        EXPECT_EQ(frmMain->ReadWidthInch, 5.0f) << info;
        EXPECT_EQ(frmMain->ReadHeightInch, 10.0f) << info;
        EXPECT_LE(PrintImage->width(), screenWidth) << info;
        PrintImage->close();
    }
    // An image far wider than high, without info file: the window is as wide as the
    // screen allows, not as its proportions ask.
    ASSERT_TRUE(imaging::SaveBmp(path("strip.BMP"), Colour(4000, 2)));
    answerFile(QStringLiteral("strip.BMP"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_EQ(frmMain->ReadWidthInch, 20000.0f);
    EXPECT_TRUE(PrintImage->isVisible());
    EXPECT_LE(PrintImage->width(), screenWidth);
}

// A zoom so large (an edited settings file) that the print size does not fit: the
// load stops with the conversion's error, and everything is as before it.
TEST_F(ImageHandling, ALoadThatFailsOnTheWayChangesNothing)
{
    ASSERT_TRUE(imaging::SaveBmp(path("page.BMP"), Colour(20, 40)));
    WriteAll(path("page.cpi"), sjis("1/3.94/5.82/  <-ここの値は変更しないで下さい."));
    HoldCopy(Colour(30, 30), false);
    u->TrackBar1->setValue(2);
    frmMain->ZoomVPct = 1e9;
    const ImgHandle scan = frmMain->ScanImage, work = frmMain->WorkImage;
    const app::CopyState before = *frmMain;
    const QString edit3 = d->Edit3->text(), label = u->Paper_Label->text();
    const int live = imaging::LiveCount();
    answerFile(QStringLiteral("page.BMP"));
    EXPECT_THROW(frmMain->BitBtn6Click(u->BitBtn6), app::ConvertError);
    EXPECT_EQ(frmMain->ScanImage, scan);
    EXPECT_EQ(frmMain->WorkImage, work);
    EXPECT_TRUE(Live(scan) && Live(work));
    EXPECT_EQ(imaging::LiveCount(), live);
    EXPECT_EQ(u->TrackBar1->value(), 2);
    EXPECT_EQ(frmMain->ReadSizeMode, before.ReadSizeMode);
    EXPECT_EQ(frmMain->ReadWidthInch, before.ReadWidthInch);
    EXPECT_EQ(frmMain->ReadHeightInch, before.ReadHeightInch);
    EXPECT_EQ(frmMain->FreeHeightCm, before.FreeHeightCm);
    EXPECT_EQ(frmMain->PrintWidth, before.PrintWidth);
    EXPECT_EQ(d->Edit3->text(), edit3);
    EXPECT_EQ(u->Paper_Label->text(), label);
    EXPECT_FALSE(PrintImage->isVisible());
}

TEST_F(ImageHandling, AnA4CopySavedAndLoadedPrintsAgainAtItsSize)
{
    const QImage page = Colour(83, 117);
    HoldCopy(page, false);
    answerFile(QStringLiteral("copy1"));
    frmMain->BitBtn5Click(u->BitBtn5);
    EXPECT_EQ(ReadAll(path("copy1.cpi")), sjis("3/8.27/11.68/  <-ここの値は変更しないで下さい."));

    // The program goes on with a postcard, a slider away from 0 and the window closed.
    frmMain->ReadSizeMode = 1;
    frmMain->ApplyReadSize();
    frmMain->DerivePrintSize();
    u->TrackBar1->setValue(3);
    const int live = imaging::LiveCount();
    const ImgHandle oldScan = frmMain->ScanImage, oldWork = frmMain->WorkImage;

    answerFile(QStringLiteral("copy1.BMP"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(frmMain->ReadSizeMode, 3);
    EXPECT_EQ(frmMain->ReadWidthInch, 8.27f);
    EXPECT_EQ(frmMain->ReadHeightInch, 11.68f);
    EXPECT_EQ(u->Paper_Label->text(), "Ａ４");
    EXPECT_EQ(app::FloatToStr(frmMain->FreeHeightCm), "29.66");
    EXPECT_EQ(app::FloatToStr(frmMain->FreeWidthCm), "21");
    EXPECT_NEAR(frmMain->FreeHeightCm, 29.66, 1e-12);
    EXPECT_EQ(d->Edit3->text(), "29.66");
    EXPECT_EQ(d->Edit4->text(), "21");
    EXPECT_EQ(frmMain->PrintWidth, 2092);
    EXPECT_EQ(frmMain->PrintHeight, 2855);  // 11.68 in, less the margin centimetre
    EXPECT_EQ(u->TrackBar1->value(), 0);
    EXPECT_FALSE(frmMain->MonoImage);

    // The loaded image is held twice, as acquired and as shown; the old ones are gone.
    EXPECT_EQ(ImageOf(frmMain->ScanImage), page);
    EXPECT_EQ(work(), page);
    EXPECT_NE(frmMain->WorkImage, frmMain->ScanImage);
    EXPECT_FALSE(Live(oldScan));
    EXPECT_FALSE(Live(oldWork));
    EXPECT_EQ(imaging::LiveCount(), live);

    EXPECT_TRUE(PrintImage->isVisible());
    EXPECT_EQ(imaging::DisplayedImage(PrintImage), frmMain->WorkImage);
    EXPECT_FALSE(u->BitBtn6->isEnabled());
    EXPECT_TRUE(u->BitBtn8->isEnabled());
    EXPECT_TRUE(u->BitBtn1->isEnabled());
    EXPECT_TRUE(u->EffectButton->isEnabled());
    EXPECT_TRUE(u->BitBtn5->isEnabled());  // as it was after the copy

    const ui::FileDialogRequest& open = prompter->fileRequests.back();
    EXPECT_EQ(open.filter, "BMP|*.BMP|JPG|*.JPG");
    EXPECT_EQ(open.defaultExt, "BMP");
    EXPECT_EQ(open.fileName, "*.BMP");
}

TEST_F(ImageHandling, AFreeReadSizeIsSavedAndLoadedCutToHundredths)
{
    frmMain->FreeHeightCm = 28.7;
    frmMain->FreeWidthCm = 21.0;
    frmMain->ReadSizeMode = 4;
    frmMain->ApplyReadSize();
    HoldCopy(Colour(), false);
    answerFile(QStringLiteral("free.jpg"), 2);
    prompter->modalScripts.push_back([](QDialog* dlg) { static_cast<TOKBottomDlg*>(dlg)->ui->OKBtn->click(); });
    frmMain->BitBtn5Click(u->BitBtn5);
    EXPECT_EQ(ReadAll(path("free.cpi")), sjis("4/8.26/11.29/  <-ここの値は変更しないで下さい."));

    answerFile(QStringLiteral("free.jpg"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_EQ(frmMain->ReadWidthInch, 8.26f);
    EXPECT_EQ(frmMain->ReadHeightInch, 11.29f);
    EXPECT_EQ(d->Edit3->text(), "28.67");  // 11.29 in is 28.6766 cm
    EXPECT_EQ(d->Edit4->text(), "20.98");
    EXPECT_EQ(u->Paper_Label->text(), "28.67 cm X 20.98cm");
    EXPECT_EQ(frmMain->PrintWidth, 2089);
    EXPECT_EQ(frmMain->PrintHeight, 2856);  // a free size keeps its margin centimetre
    EXPECT_EQ(ImageOf(frmMain->ScanImage).size(), Colour().size());
}

TEST_F(ImageHandling, AnImageWithoutInfoFileIsTakenAsTenInchesHigh)
{
    // A black-and-white page of 1700 × 2200 pixels from elsewhere.
    ASSERT_TRUE(imaging::SaveBmp(path("other.bmp"), Mono(1700, 2200)));
    answerFile(QStringLiteral("other.bmp"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_EQ(prompter->messageTexts(), QStringList{kNoInfo});
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_EQ(frmMain->ReadHeightInch, 10.0f);
    EXPECT_NEAR(frmMain->ReadWidthInch, 7.727, 0.0005);
    EXPECT_EQ(u->Paper_Label->text(), "25.4 cm X 19.62cm");
    EXPECT_EQ(frmMain->PrintHeight, 2529);  // 2.53 is held a hair below: 2529.99…
    EXPECT_EQ(frmMain->PrintWidth, 1954);
    EXPECT_TRUE(PrintImage->isVisible());
    EXPECT_FALSE(u->BitBtn5->isEnabled());  // nothing saved since the start: stays off

    // A loaded black-and-white image is no black-and-white copy: emboss is not refused,
    // it fails in the library (it takes grey images) and restores.
    EXPECT_FALSE(frmMain->MonoImage);
    prompter->messages.clear();
    frmMain->EmbosButtonClick(u->EmbosButton);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QString::fromUtf8("エンボス処理に失敗しました\r\n減色処理時のみ有効")});
}

// Without its info file the image is 25.4 cm high, exactly: applying the options dialog
// unchanged asks nothing, and the settings file keeps the number as the edit shows it.
TEST_F(ImageHandling, ALoadedSizeIsTheNumberOfItsEditSoTheOptionsDialogSeesNoChange)
{
    ASSERT_TRUE(imaging::SaveBmp(path("other.bmp"), Colour(170, 220)));
    answerFile(QStringLiteral("other.bmp"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_EQ(d->Edit3->text(), "25.4");
    prompter->modalScripts.push_back([](QDialog*) { OptionDialog->Button1Click(OptionDialog); });
    frmMain->BitBtn3Click(u->BitBtn3);
    EXPECT_TRUE(prompter->questions.empty());
    EXPECT_TRUE(u->BitBtn8->isEnabled());
    frmMain->EndButtonClick(frmMain);
    const QStringList fields = app::FromCp932(writtenSettings()).split(QLatin1Char('/'));
    ASSERT_GE(fields.size(), 11);
    EXPECT_EQ(fields[9], "25.4");
}

TEST_F(ImageHandling, AnInfoFileThatCannotBeReadGivesTheFallback)
{
    ASSERT_TRUE(imaging::SaveBmp(path("p.bmp"), Colour(200, 100)));
    const QByteArray bad[] = {sjis("/8.27/11.68/"), sjis("3//11.68/"),
                              "3/" + QByteArray(32, '8') + "/11.68/", sjis("A4/8.27/11.68/")};
    for (const QByteArray& content : bad) {
        WriteAll(path("p.cpi"), content);
        prompter->messages.clear();
        answerFile(QStringLiteral("p.bmp"));
        frmMain->BitBtn6Click(u->BitBtn6);
        EXPECT_EQ(prompter->messageTexts(), QStringList{kNoInfo}) << content.constData();
        EXPECT_EQ(frmMain->ReadSizeMode, 4);
        EXPECT_EQ(frmMain->ReadWidthInch, 20.0f);
        EXPECT_EQ(frmMain->ReadHeightInch, 10.0f);
        EXPECT_EQ(u->Paper_Label->text(), "25.4 cm X 50.8cm");
    }
    // An edited mode beyond the table leaves the label; the height loses the margin.
    WriteAll(path("p.cpi"), sjis("7/5/6/"));
    answerFile(QStringLiteral("p.bmp"));
    prompter->messages.clear();
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(u->Paper_Label->text(), "25.4 cm X 50.8cm");
    EXPECT_EQ(frmMain->PrintHeight, 1417);  // 6 × 2.53 × 100 − 100 = 1417.99…
}

TEST_F(ImageHandling, AFileThatCannotBeLoadedChangesNothing)
{
    const QImage page = Colour();
    HoldCopy(page, true);
    u->TrackBar1->setValue(2);
    const ImgHandle scan = frmMain->ScanImage, workBefore = frmMain->WorkImage;
    const QString label = u->Paper_Label->text();
    const int live = imaging::LiveCount();

    QByteArray bmp;
    {
        ASSERT_TRUE(imaging::SaveBmp(path("good.bmp"), Colour(64, 64)));
        bmp = ReadAll(path("good.bmp"));
        QFile::remove(path("good.bmp"));
    }
    QByteArray huge = bmp.left(54);  // the header, claiming 30000 × 30000 pixels
    qToLittleEndian<qint32>(30000, huge.data() + 18);
    qToLittleEndian<qint32>(30000, huge.data() + 22);
    const std::pair<const char*, QByteArray> files[] = {
        {"not an image", sjis("これは画像ではありません")},
        {"damaged", bmp.left(bmp.size() / 2)},
        {"too large", huge + QByteArray(4096, '\x7f')},
    };
    for (const auto& [what, bytes] : files) {
        WriteAll(path("bad.BMP"), bytes);
        WriteAll(path("bad.cpi"), sjis("1/3.94/5.82/"));
        prompter->messages.clear();
        answerFile(QStringLiteral("bad.BMP"));
        frmMain->BitBtn6Click(u->BitBtn6);
        EXPECT_EQ(prompter->messageTexts(), QStringList{kError}) << what;
        EXPECT_EQ(frmMain->ScanImage, scan);
        EXPECT_EQ(frmMain->WorkImage, workBefore);
        EXPECT_EQ(work(), page);
        EXPECT_TRUE(frmMain->MonoImage);
        EXPECT_EQ(u->TrackBar1->value(), 2);
        EXPECT_EQ(frmMain->ReadSizeMode, 3);
        EXPECT_EQ(u->Paper_Label->text(), label);
        EXPECT_FALSE(PrintImage->isVisible());
        EXPECT_TRUE(u->BitBtn6->isEnabled());
        EXPECT_TRUE(u->BitBtn5->isEnabled());
        EXPECT_EQ(imaging::LiveCount(), live);
    }
    // A cancelled dialog does nothing at all.
    prompter->messages.clear();
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(frmMain->ScanImage, scan);
}

TEST_F(ImageHandling, ALoadFitsAFreePrintSizeInCentimetresToTheNewProportions)
{
    ASSERT_TRUE(imaging::SaveBmp(path("a4.bmp"), Colour()));
    WriteAll(path("a4.cpi"), sjis("3/8.27/11.68/  <-ここの値は変更しないで下さい."));
    u->CheckBox2->show();
    ui::setChecked(u->CheckBox2, true);
    frmMain->ZoomAspectFixed = true;
    ui::setChecked(d->RadioButton3, true);
    ui::setText(d->Edit9, QStringLiteral("21.00"));
    answerFile(QStringLiteral("a4.bmp"));
    frmMain->BitBtn6Click(u->BitBtn6);
    EXPECT_EQ(d->Edit10->text(), "14.87");
    EXPECT_EQ(u->ZoomPress_Label->text(), "21.00 Cm X 14.87 Cm");
}

}  // namespace

// Copying a stack from the document feeder of SANE's test scanner (ten pages, then
// SANE_STATUS_NO_DOCS) onto the private PDF queue: one press, one job of every page at the
// copy's printed size; the stop button; an empty feeder; the flatbed copy as before.
#include "forms/main_window/frmmain.h"
#include "imaging/dialogs/progress_window.h"
#include "imaging/images/image_store.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using testing_support::ActiveJobs;
using testing_support::PdfPageCount;

class FeederCopyTest : public testing_support::DeviceAppFixture {
protected:
    void SetUp() override
    {
        DeviceAppFixture::SetUp();
        if (IsSkipped()) return;
        choose(imaging::sane::Source::Feeder);
        QFile::remove(pdfOut);
    }
    static void choose(imaging::sane::Source source)
    {
        imaging::ScannerConfig c = imaging::LoadScannerConfig();
        c.device.name = QStringLiteral("test:0");
        c.source = source;
        imaging::SaveScannerConfig(c);
    }
    std::vector<QSizeF> printedPages()
    {
        if (!testing_support::WaitForPdf(pdfOut, 60000)) return {};
        return testing_support::PdfPageImagesCm(pdfOut);
    }
    QString statusText() const { return frmMain->ui->CopiedCount->text(); }
};

// One press of 白黒: the ten pages of the feeder in one job, each at the A4 copy's size.
TEST_F(FeederCopyTest, TenPagesInOneJobEachAtThePrintedSize)
{
    // At 300 dpi the printed size reads back to a hundredth of a millimetre.
    frmMain->BW_Dpi = 300;
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    const std::vector<QSizeF> pages = printedPages();
    ASSERT_EQ(pages.size(), 10u);
    EXPECT_EQ(PdfPageCount(pdfOut), 10);
    for (const QSizeF& p : pages) {
        EXPECT_NEAR(p.width(), 20.92, 0.05);
        EXPECT_NEAR(p.height(), 28.57, 0.05);
    }
    EXPECT_EQ(statusText(), QStringLiteral("10 枚コピーしました"));
    // The last page is the image held, as after a single copy.
    ImageInfo info{};
    ASSERT_EQ(ImgKitImageInfo(frmMain->WorkImage, &info), 1);
    EXPECT_EQ(info.ColorKind, 0);
    EXPECT_NEAR(info.Width, 8.27 * 300, 3);
    EXPECT_TRUE(frmMain->MonoImage);
    for (QWidget* b : testing_support::ImageButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// Two copies on the driverless IPP queue: the printer's job holds the ten pages twice,
// twenty sheets (the order of the sets is checked with pages that differ, in the tests of
// the streamed job).
TEST_F(FeederCopyTest, TwoCopiesOnTheDriverlessQueueAreTwentySheets)
{
    const QString queue = qEnvironmentVariable("MIRABO_TEST_IPP_QUEUE");
    const QString spool = qEnvironmentVariable("MIRABO_TEST_IPP_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no IPP printer (scripts/test starts one)";
    imaging::PrinterConfig printer;
    printer.printer = queue;
    printer.copies = 2;
    ASSERT_TRUE(imaging::SavePrinterConfig(printer));
    const QStringList before = testing_support::SpoolFiles(spool);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    const QString file = testing_support::WaitForSpoolFile(spool, before, 120000);
    ASSERT_FALSE(file.isEmpty()) << "the printer received no job";
    EXPECT_EQ(testing_support::SpoolFiles(spool).size(), before.size() + 1);  // one job
    int sheets = 0;
    for (const auto& p : testing_support::ReadPwgRaster(file)) sheets += std::max(p.copies, 1);
    EXPECT_EQ(sheets, 20);
}

// "中止" while the fourth page is read: the three pages read are printed, in one job.
TEST_F(FeederCopyTest, StopAfterTheThirdPagePrintsThree)
{
    // Each page takes a while to read, so that the stop falls inside the fourth.
    imaging::sane::SetOptionOverrides({{"read-limit", "true"}, {"read-limit-size", "4096"},
                                       {"read-delay", "true"}, {"read-delay-duration", "20000"}});
    // The queue idle first, so that the job counted below is the stack's.
    for (int i = 0; i < 300 && ActiveJobs(qEnvironmentVariable("MIRABO_TEST_CUPS_QUEUE")) > 0; ++i) QThread::msleep(100);
    ASSERT_EQ(ActiveJobs(qEnvironmentVariable("MIRABO_TEST_CUPS_QUEUE")), 0);
    QStringList seen;
    bool clicked = false;
    int jobsWhileThirdRead = 0;  // the job is in CUPS, its first pages sent, while page 3 is read
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* pw = qobject_cast<imaging::ProgressWindow*>(w);
            if (!pw || !pw->isVisible() || clicked) continue;
            if (!seen.contains(pw->message())) seen << pw->message();
            if (pw->message().startsWith(QStringLiteral("3 枚目")) && jobsWhileThirdRead == 0)
                jobsWhileThirdRead = ActiveJobs(qEnvironmentVariable("MIRABO_TEST_CUPS_QUEUE"));
            if (pw->message().startsWith(QStringLiteral("4 枚目"))) {
                clicked = true;
                pw->cancelButton()->click();
            }
        }
    });
    poll.start(5);
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
    poll.stop();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(jobsWhileThirdRead, 1);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("4 枚目を読み込んでいます…\n3 枚コピーしました"))) << seen.join("|").toStdString();
    EXPECT_EQ(printedPages().size(), 3u);
    EXPECT_EQ(statusText(), QStringLiteral("3 枚コピーしました"));
}

// A feeder empty at the first page: the copy's own failure message, nothing printed,
// nothing held, no button changed.
TEST_F(FeederCopyTest, EmptyFeederIsTheCopysFailure)
{
    // A small bed keeps the page within the backend's pipe: a read that fails leaves its
    // reader thread nothing to wait for. Stopped while it waits to write, the reader is
    // woken and killed at once, and can die holding a lock of the C library (the loader's
    // or the allocator's), which hangs the process later.
    sandbox.setTestConf({{"geometry_max", "geometry_max 20.0"}});
    imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_NO_DOCS"}});
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"データの取り込みに失敗しました"});
    EXPECT_EQ(frmMain->ScanImage, 0u);
    EXPECT_EQ(frmMain->WorkImage, 0u);
    for (QWidget* b : testing_support::ImageButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(statusText().isEmpty());
    // Every job handed over has been followed to its end: CUPS holds none, none printed.
    EXPECT_TRUE(imaging::printing::WaitForFollowUps(30000));
    EXPECT_EQ(ActiveJobs(QString()), 0);
    EXPECT_FALSE(QFile::exists(pdfOut));
}

// With the flatbed chosen on the same device, a press is one page, as before.
TEST_F(FeederCopyTest, FlatbedChosenCopiesOnePage)
{
    choose(imaging::sane::Source::Flatbed);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(printedPages().size(), 1u);
    EXPECT_TRUE(statusText().isEmpty());
}

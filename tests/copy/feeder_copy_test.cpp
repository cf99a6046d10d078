// Copying a stack from the document feeder of SANE's test scanner (ten pages, then
// SANE_STATUS_NO_DOCS) onto the private PDF queue: one press, one job of every page at the
// copy's printed size; the stop button; an empty feeder; the flatbed copy as before.
#include "imaging/device_env.h"
#include "imaging/image_store.h"
#include "imaging/printer_config.h"
#include "imaging/progress_window.h"
#include "imaging/sane_scanner.h"
#include "imaging/scanner_config.h"
#include "support/app_fixture.h"
#include "support/pdf_images.h"
#include "ui/frmmain.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cups/cups.h>

using testing_support::AppFixture;

namespace {

// The size in centimetres of the image of each page of a PDF (one image a page, which
// may be stored in bands).
std::vector<QSizeF> PageImagesCm(const QString& pdf)
{
    std::vector<QSizeF> pages;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QString out = testing_support::RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 14 || f[2] != QStringLiteral("image") || f[12].toDouble() <= 0) continue;
        const size_t page = size_t(f[0].toInt());
        if (page == 0) continue;
        if (pages.size() < page) pages.resize(page, QSizeF(0, 0));
        QSizeF& s = pages[page - 1];
        s.setWidth(std::max(s.width(), f[3].toDouble() / f[12].toDouble() * 2.54));
        s.setHeight(s.height() + f[4].toDouble() / f[13].toDouble() * 2.54);
    }
    return pages;
}

// The jobs of the test's PDF queue that CUPS has not finished.
int ActiveJobs()
{
    const QByteArray queue = qgetenv("MIRABO_TEST_CUPS_QUEUE");
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.isEmpty() ? nullptr : queue.constData(), 0,
                               CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n, jobs);
    return n;
}

int PdfPageCount(const QString& pdf)
{
    for (const QString& line : testing_support::RunPdfTool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.simplified().section(QLatin1Char(' '), 1).toInt();
    return -1;
}

}  // namespace

class FeederCopyTest : public AppFixture {
protected:
    void SetUp() override
    {
        QString reason;
        if (!sandbox.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
        out = qEnvironmentVariable("MIRABO_TEST_PDF_OUT");
        if (out.isEmpty()) GTEST_SKIP() << "MIRABO_TEST_PDF_OUT is not set (scripts/test sets it)";
        AppFixture::SetUp();
        start();
        // Low resolutions keep the pages of the test scanner quick.
        frmMain->BW_Dpi = 50;
        frmMain->Harf_Dpi = 40;
        frmMain->Color_Dpi = 30;
        choose(imaging::sane::Source::Feeder);
        prompter->messages.clear();
        QFile::remove(out);
    }
    void TearDown() override
    {
        imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}, {"read-delay", "false"},
                                           {"read-limit", "false"}});
        AppFixture::TearDown();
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
        if (!testenv::WaitForPdf(out, 60000)) return {};
        return PageImagesCm(out);
    }
    QString statusText() const { return frmMain->StatusPanel(1)->text(); }

    testenv::SaneSandbox sandbox;
    QString out;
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
    EXPECT_EQ(PdfPageCount(out), 10);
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
    for (QWidget* b : {static_cast<QWidget*>(frmMain->ui->BitBtn1), static_cast<QWidget*>(frmMain->ui->BitBtn5),
                       static_cast<QWidget*>(frmMain->ui->BitBtn8), static_cast<QWidget*>(frmMain->ui->EffectButton)})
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
    const QStringList before = testenv::SpoolFiles(spool);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    const QString file = testenv::WaitForSpoolFile(spool, before, 120000);
    ASSERT_FALSE(file.isEmpty()) << "the printer received no job";
    EXPECT_EQ(testenv::SpoolFiles(spool).size(), before.size() + 1);  // one job
    int sheets = 0;
    for (const auto& p : testenv::ReadPwgRaster(file)) sheets += std::max(p.copies, 1);
    EXPECT_EQ(sheets, 20);
}

// "中止" while the fourth page is read: the three pages read are printed, in one job.
TEST_F(FeederCopyTest, StopAfterTheThirdPagePrintsThree)
{
    // Each page takes a while to read, so that the stop falls inside the fourth.
    imaging::sane::SetOptionOverrides({{"read-limit", "true"}, {"read-limit-size", "4096"},
                                       {"read-delay", "true"}, {"read-delay-duration", "20000"}});
    // The queue idle first, so that the job counted below is the stack's.
    for (int i = 0; i < 300 && ActiveJobs() > 0; ++i) QThread::msleep(100);
    ASSERT_EQ(ActiveJobs(), 0);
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
                jobsWhileThirdRead = ActiveJobs();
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
    for (QWidget* b : {static_cast<QWidget*>(frmMain->ui->BitBtn1), static_cast<QWidget*>(frmMain->ui->BitBtn5),
                       static_cast<QWidget*>(frmMain->ui->BitBtn8), static_cast<QWidget*>(frmMain->ui->EffectButton)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(statusText().isEmpty());
    QThread::msleep(1500);
    EXPECT_FALSE(QFile::exists(out));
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

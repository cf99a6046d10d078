// A job whose pages go to the printer as each ends (a stack from the feeder): one job of
// every page in order, created with its first page, the copies in sets; on the private PDF
// queue and on the driverless IPP queue.
#include "support/devices.h"
#include "support/images.h"
#include "support/pdf_images.h"

#include "imaging/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print_service.h"
#include "imaging/printer_config.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString Env(const char* name) { return qEnvironmentVariable(name); }

using testing_support::ActiveJobs;

class PrintStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("CUPS_SERVER").isEmpty() || Env("MIRABO_TEST_PDF_OUT").isEmpty())
            GTEST_SKIP() << "no private CUPS server: run under scripts/test";
        imaging::printing::ForgetPrinters();
    }
    void TearDown() override
    {
        imaging::printing::WaitForFollowUps(30000);
        imaging::printing::ForgetPrinters();
        EXPECT_EQ(imaging::LiveCount(), liveBefore);
    }
    void choose(const QString& printer, int copies)
    {
        imaging::PrinterConfig c;
        c.printer = printer;
        c.copies = copies;
        ASSERT_TRUE(imaging::SavePrinterConfig(c));
    }
    // Three pages of 5, 6 and 7 cm wide black images; `afterFirst` runs once the first
    // page has ended, before the second.
    void printThree(const std::function<void()>& afterFirst = {})
    {
        const ImgHandle image = testing_support::BlackImage(1000, 1000);
        ImgKitDC dc = ImgKitGetPrinterStreamDC();
        for (int k = 0; k < 3; ++k) {
            const PrintRect rect{0, 0, 500 + 100 * k, 500};
            EXPECT_EQ(ImgKitPrintStart(dc, 0), 1);
            EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
            EXPECT_EQ(ImgKitPrintEnd(dc), 1);
            if (k == 0 && afterFirst) afterFirst();
        }
        ImgKitReleasePrinterDC(dc);
        ImgKitMemFree(image);
    }

    QTemporaryDir config;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
    int liveBefore = imaging::LiveCount();
};

// The job is in CUPS once its first page has ended; the pages come out in order, and two
// copies as two sets.
TEST_F(PrintStreamTest, PagesInOrderOneJobCopiesInSets)
{
    const QString queue = Env("MIRABO_TEST_CUPS_QUEUE"), out = Env("MIRABO_TEST_PDF_OUT");
    choose(queue, 2);
    QFile::remove(out);
    int jobsAfterFirst = 0;
    printThree([&] {
        // The hand-over runs off the window's thread: give it a moment to create the job.
        for (int i = 0; i < 200 && jobsAfterFirst == 0; ++i) {
            QThread::msleep(10);
            jobsAfterFirst = ActiveJobs(queue);
        }
    });
    EXPECT_EQ(jobsAfterFirst, 1);
    ASSERT_TRUE(testing_support::WaitForPdf(out, 60000));
    const std::vector<QSizeF> pages = testing_support::PdfPageImagesCm(out);
    ASSERT_EQ(pages.size(), 6u);
    const double expected[] = {5, 6, 7, 5, 6, 7};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(pages[i].width(), expected[i], 0.05) << i;
}

// On the driverless queue the printer receives every page of both sets.
TEST_F(PrintStreamTest, DriverlessQueueGetsTheSets)
{
    const QString queue = Env("MIRABO_TEST_IPP_QUEUE"), spool = Env("MIRABO_TEST_IPP_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no IPP printer";
    choose(queue, 2);
    const QStringList before = testing_support::SpoolFiles(spool);
    printThree();
    const QString file = testing_support::WaitForSpoolFile(spool, before, 60000);
    ASSERT_FALSE(file.isEmpty());
    const auto pages = testing_support::ReadPwgRaster(file);
    std::vector<double> widths;
    for (const auto& p : pages)
        for (int c = 0; c < std::max(p.copies, 1); ++c) widths.push_back(p.darkBoxMm.width() / 10);
    ASSERT_EQ(widths.size(), 6u);
    // Two whole sets; a printer that delivers face up gets each set last page first.
    const bool reversed = widths[0] > widths[2];
    for (size_t i = 0; i < 6; ++i) {
        const size_t k = reversed ? 2 - i % 3 : i % 3;
        EXPECT_NEAR(widths[i], 5.0 + double(k), 0.1) << i;
    }
}

}  // namespace

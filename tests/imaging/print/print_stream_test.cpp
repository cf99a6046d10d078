// A job whose pages go to the printer as each ends (a stack from the feeder): one job of
// every page in order, created with its first page, the copies in sets; on the private PDF
// queue and on the driverless IPP queue.
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print/pdf_writer.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"
#include "support/devices.h"
#include "support/images.h"
#include "support/pdf_images.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <map>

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

// The attributes of a job CUPS holds, by name, as text.
std::map<std::string, QString> JobAttributes(const QString& queue, int jobId)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    std::map<std::string, QString> out;
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (!ippGetName(a)) continue;
        char text[1024];
        ippAttributeString(a, text, sizeof text);
        out[ippGetName(a)] = QString::fromUtf8(text);
    }
    ippDelete(response);
    return out;
}

// A job is created in CUPS as its first page begins, before the page is encoded, and
// carries its title, copies and sheet, unscaled; its document is said to be a PDF, so
// that the server need not guess. Held on a stopped queue to be looked at.
TEST_F(PrintStreamTest, TheJobIsCreatedAsItsFirstPageBeginsAndSaysWhatItIs)
{
    const QString queue = Env("MIRABO_TEST_CUPS_QUEUE");
    choose(queue, 2);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cupsdisable"), {queue}), 0);
    struct Enable {
        QString queue;
        ~Enable()
        {
            QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
            QProcess::execute(QStringLiteral("cupsenable"), {queue});
        }
    } enable{queue};
    QImage img(600, 400, QImage::Format_RGB888);
    img.fill(Qt::red);
    const ImgHandle image = imaging::Store(img);
    ImgKitDC dc = ImgKitGetPrinterDC();
    ASSERT_EQ(ImgKitPrintStart(dc, 0), 1);
    int jobs = 0;
    for (int i = 0; i < 300 && jobs == 0; ++i) {
        QThread::msleep(10);
        jobs = ActiveJobs(queue);
    }
    EXPECT_EQ(jobs, 1);
    const PrintRect rect{0, 0, 600, 400};
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
    EXPECT_EQ(ImgKitPrintEnd(dc), 1);
    ImgKitReleasePrinterDC(dc);
    ImgKitMemFree(image);
    ASSERT_TRUE(imaging::printing::WaitForHandOvers(30000));
    cups_job_t* held = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &held, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    ASSERT_EQ(n, 1);
    const int id = held[0].id;
    cupsFreeJobs(n, held);
    auto a = JobAttributes(queue, id);
    EXPECT_EQ(a["job-name"], QStringLiteral("ミラボ"));
    EXPECT_EQ(a["copies"], QStringLiteral("2"));
    EXPECT_EQ(a["media"], QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(a["print-scaling"], QStringLiteral("none"));
    EXPECT_EQ(a["document-format-supplied"], QStringLiteral("application/pdf"));
    EXPECT_EQ(a["number-of-documents"], QStringLiteral("1"));
}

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

// A page whose encoded bytes are many times what may wait for the server at once: the
// encoder waits for the hand-over instead of gathering them, and the printed page is the
// page, every band in its place.
TEST_F(PrintStreamTest, APageLargerThanWhatMayWaitArrivesWhole)
{
    const QString queue = Env("MIRABO_TEST_CUPS_QUEUE"), out = Env("MIRABO_TEST_PDF_OUT");
    choose(queue, 1);
    QFile::remove(out);
    // Grain on a gradient: JPEG keeps little of it, so the page's JPEG is large.
    QImage img(2400, 3200, QImage::Format_RGB888);
    quint32 seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 3 * img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar((x / 3 + y) * 255 / 5600 / 2 + (seed >> 25));
        }
    }
    qint64 encoded = 0;
    imaging::pdf::Writer measure([&encoded](QByteArray part) { encoded += part.size(); });
    ASSERT_TRUE(measure.addPage(QSizeF(576, 768), img, QRectF(0, 0, 576, 768)) && measure.finish());
    ASSERT_GT(encoded, 2 * imaging::printing::StreamedJob::kQueuedBytes);
    const ImgHandle image = imaging::Store(img);
    ImgKitDC dc = ImgKitGetPrinterDC();
    const PrintRect rect{0, 0, 2032, 2709};  // 300 pixels to the inch
    EXPECT_EQ(ImgKitPrintStart(dc, 0), 1);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
    EXPECT_EQ(ImgKitPrintEnd(dc), 1);
    ImgKitReleasePrinterDC(dc);
    ImgKitMemFree(image);
    ASSERT_TRUE(testing_support::WaitForPdf(out, 60000));
    QTemporaryDir dir;
    const QImage back = testing_support::PdfFirstImage(out, dir.path());
    ASSERT_EQ(back.size(), img.size());
    EXPECT_LT(testing_support::MeanDifference(back, img), 6.0);
}

}  // namespace

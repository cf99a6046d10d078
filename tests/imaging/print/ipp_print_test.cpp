// Printing on a real IPP path: the private CUPS server's driverless queues to an IPP
// Everywhere printer (ippeveprinter), each job read back from the printer's spool as the
// PWG raster it received; and the faults of a printing system: a stopped or rejecting
// queue, a printer that stops answering, a print server that stops answering.
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print/print_job.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"
#include "support/devices.h"
#include "support/images.h"
#include "support/pdf_images.h"
#include "support/tools.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString Env(const char* name) { return qEnvironmentVariable(name); }

using testing_support::RunTool;

using testing_support::BlackImage;

class IppPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = Env("MIRABO_TEST_IPP_QUEUE");
        spool = Env("MIRABO_TEST_IPP_SPOOL");
        if (Env("CUPS_SERVER").isEmpty() || queue.isEmpty())
            GTEST_SKIP() << "no private CUPS server with an IPP printer: run under scripts/test, or eval "
                            "\"$(scripts/private-cups start DIR)\"";
        ASSERT_TRUE(config.isValid());
        imaging::printing::ForgetPrinters();
    }
    void TearDown() override
    {
        if (!queue.isEmpty()) undoPrintingSystemChanges();
    }

    // Whatever a test did to the printing system is undone before the next one.
    void undoPrintingSystemChanges()
    {
        for (const char* pid : {"MIRABO_TEST_CUPSD_PID", "MIRABO_TEST_IPP_PID"})
            if (const int p = Env(pid).toInt(); p > 0) ::kill(p, SIGCONT);
        for (const QString& q : {queue, Env("MIRABO_TEST_IPP_LETTER_QUEUE")}) {
            RunTool(QStringLiteral("cupsenable"), {q});
            RunTool(QStringLiteral("cupsaccept"), {q});
        }
        imaging::printing::WaitForFollowUps(30000);
        RunTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
        imaging::printing::ForgetPrinters();
    }

    void choose(const QString& printer, int copies = 1, const QString& media = QString())
    {
        imaging::PrinterConfig c;
        c.printer = printer;
        c.copies = copies;
        c.media = media;
        ASSERT_TRUE(imaging::SavePrinterConfig(c));
    }

    // Prints one image into a rectangle and returns what the job went to.
    imaging::PrintTarget print(ImgHandle image, const PrintRect& rect)
    {
        ImgKitDC dc = ImgKitGetPrinterDC();
        const imaging::PrintTarget target = imaging::PrintJobTarget(dc);
        EXPECT_EQ(ImgKitPrintStart(dc, 0), 1);
        EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
        EXPECT_EQ(ImgKitPrintEnd(dc), 1);
        ImgKitReleasePrinterDC(dc);
        return target;
    }

    // Prints and reads back the raster the printer received.
    std::vector<testing_support::RasterPage> printAndReadBack(ImgHandle image, const PrintRect& rect)
    {
        const QStringList before = testing_support::SpoolFiles(spool);
        print(image, rect);
        const QString file = testing_support::WaitForSpoolFile(spool, before, 60000);
        EXPECT_FALSE(file.isEmpty()) << "the printer received no job";
        return file.isEmpty() ? std::vector<testing_support::RasterPage>{} : testing_support::ReadPwgRaster(file);
    }

    bool waitForMessage(const QString& part, int timeoutMs)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString& m : prompter.script().messageTexts())
                    if (m.contains(part)) return true;
                return false;
            },
            timeoutMs);
    }

    void waitForIdleQueue()
    {
        imaging::printing::WaitForFollowUps(30000);
        QElapsedTimer t;
        t.start();
        while (jobsHeld() > 0 && t.elapsed() < 30000) QThread::msleep(200);
    }

    // The jobs CUPS still holds for the queue.
    int jobsHeld()
    {
        const QString out = RunTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
        return int(out.split('\n', Qt::SkipEmptyParts).size());
    }

    QString queue, spool;
    QTemporaryDir config;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
    testing_support::PrompterScope prompter;
};

// A copy on the A4 queue arrives whole and centred on the sheet, nothing of it lost
// beyond the printer's own strip: an A4 copy (20.92 × 28.57 cm at 300 dpi) on a portrait
// page at the size the PDF queue gets too; a free size wider than the sheet (26 × 18 cm)
// turns the sheet, 260 mm along its long side, centred either way the sheet is fed.
TEST_F(IppPrintTest, ACopyIsCentredOnTheSheet)
{
    struct Case {
        const char* what;
        QSize image;
        PrintRect rect;
        QSizeF sizeMm;       // across and down an upright sheet, or the long and short sides
        double toleranceMm;  // and a dot of the raster
        bool turned;         // the sheet may be fed either way
    };
    const Case cases[] = {
        {"A4 copy", {2471, 3374}, {0, 0, 2092, 2857}, {209.2, 285.7}, 0.1, false},
        {"wide free size", {1536, 1063}, {0, 0, 2600, 1800}, {260, 180}, 0.4, true},
    };
    choose(queue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImgHandle image = BlackImage(c.image.width(), c.image.height());
        const auto pages = printAndReadBack(image, c.rect);
        ImgKitMemFree(image);
        ASSERT_EQ(pages.size(), 1u);
        const auto& p = pages[0];
        EXPECT_EQ(p.sizeName, QStringLiteral("A4"));
        const QRectF box = p.darkBoxMm;
        const double dotAcross = 25.4 / p.xdpi, dotDown = 25.4 / p.ydpi;
        if (c.turned) {
            EXPECT_NEAR(std::max(box.width(), box.height()), c.sizeMm.width(), c.toleranceMm + dotAcross);
            EXPECT_NEAR(std::min(box.width(), box.height()), c.sizeMm.height(), c.toleranceMm + dotDown);
        } else {
            EXPECT_NEAR(p.pageSizePt.width(), 595, 1);
            EXPECT_NEAR(p.pageSizePt.height(), 842, 1);
            EXPECT_EQ(p.orientation, 0);
            EXPECT_NEAR(box.width(), c.sizeMm.width(), c.toleranceMm + dotAcross);
            EXPECT_NEAR(box.height(), c.sizeMm.height(), c.toleranceMm + dotDown);
        }
        const bool upright = p.pageSizePt.width() < p.pageSizePt.height();
        const double across = upright ? 210 : 297, down = upright ? 297 : 210;
        EXPECT_NEAR(box.left(), across - box.right(), 1.0)
            << "left " << box.left() << " mm, right " << across - box.right() << " mm";
        EXPECT_NEAR(box.top(), down - box.bottom(), 1.0);
    }
    imaging::printing::WaitForFollowUps(30000);
    EXPECT_TRUE(prompter.script().messages.empty()) << prompter.script().messageTexts().join('\n').toStdString();
}

// The sheet is the queue's default: Letter on a Letter queue, for the driverless queue and
// for the PDF printer's.
TEST_F(IppPrintTest, LetterQueueGetsLetter)
{
    choose(Env("MIRABO_TEST_IPP_LETTER_QUEUE"));
    const ImgHandle image = BlackImage(1200, 1500);
    const auto pages = printAndReadBack(image, PrintRect{0, 0, 1000, 1250});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].sizeName, QStringLiteral("Letter"));
    EXPECT_NEAR(pages[0].pageSizePt.width(), 612, 1);
    EXPECT_NEAR(pages[0].pageSizePt.height(), 792, 1);
    EXPECT_NEAR(pages[0].darkBoxMm.left(), (215.9 - 100) / 2, 1.0);

    choose(Env("MIRABO_TEST_LETTER_QUEUE"));
    ImgKitDC dc = ImgKitGetPrinterDC();
    EXPECT_EQ(imaging::PrintJobTarget(dc).media, QStringLiteral("na_letter_8.5x11in"));
    EXPECT_NEAR(imaging::PrintJobTarget(dc).sheetMm.width(), 215.9, 0.01);
    ImgKitReleasePrinterDC(dc);  // no page: nothing is sent
    ImgKitMemFree(image);

    // A sheet chosen in the dialog wins over the queue's default.
    choose(Env("MIRABO_TEST_IPP_LETTER_QUEUE"), 1, QStringLiteral("iso_a4_210x297mm"));
    dc = ImgKitGetPrinterDC();
    EXPECT_EQ(imaging::PrintJobTarget(dc).media, QStringLiteral("iso_a4_210x297mm"));
    ImgKitReleasePrinterDC(dc);
}

// Three copies chosen: three copies in the job.
TEST_F(IppPrintTest, ThreeCopies)
{
    choose(queue, 3);
    const ImgHandle image = BlackImage(300, 300);
    const auto pages = printAndReadBack(image, PrintRect{0, 0, 500, 500});
    ImgKitMemFree(image);
    ASSERT_FALSE(pages.empty());
    int copies = 0;
    for (const auto& p : pages) copies += std::max(p.copies, 1);
    EXPECT_EQ(copies, 3);
}

// The remembered printer is found again by name; a remembered printer that is gone gives
// way to the system's default, and that is kept for the device dialog to say.
TEST_F(IppPrintTest, RememberedPrinterAndItsFallback)
{
    choose(queue);
    ImgKitDC dc = ImgKitGetPrinterDC();
    EXPECT_EQ(imaging::PrintJobTarget(dc).printer, queue);
    ImgKitReleasePrinterDC(dc);

    choose(QStringLiteral("mirabo-gone"));
    dc = ImgKitGetPrinterDC();
    EXPECT_EQ(imaging::PrintJobTarget(dc).printer, Env("MIRABO_TEST_CUPS_QUEUE"));
    ImgKitReleasePrinterDC(dc);
    const imaging::PrinterConfig c = imaging::LoadPrinterConfig();
    EXPECT_EQ(c.printer, QStringLiteral("mirabo-gone"));
    EXPECT_EQ(c.gonePrinter, QStringLiteral("mirabo-gone"));
    EXPECT_EQ(c.usedInstead, Env("MIRABO_TEST_CUPS_QUEUE"));
}

// A stopped queue: the job waits in CUPS and the user is told. A queue that rejects jobs:
// the hand-over fails and says so. Each message names the printer.
TEST_F(IppPrintTest, StoppedOrRejectingQueueIsSaid)
{
    struct Case {
        const char* tool;
        const char* said;
        int withinMs;
        int jobsHeld;
    };
    const Case cases[] = {
        {"cupsdisable", "停止", imaging::printing::kFollowMs + 5000, 1},  // nothing lost
        {"cupsreject", "受け付けていません", imaging::printing::kSubmitMs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        undoPrintingSystemChanges();
        prompter.script().messages.clear();
        choose(queue);
        ASSERT_FALSE(RunTool(QString::fromUtf8(c.tool), {queue}).isNull());
        const ImgHandle image = BlackImage(100, 100);
        print(image, PrintRect{0, 0, 500, 500});
        ImgKitMemFree(image);
        EXPECT_TRUE(waitForMessage(QString::fromUtf8(c.said), c.withinMs));
        imaging::printing::WaitForFollowUps(30000);
        ASSERT_EQ(prompter.script().messages.size(), 1u);
        EXPECT_TRUE(prompter.script().messages[0].text.contains(queue));
        EXPECT_EQ(jobsHeld(), c.jobsHeld);
    }
}

// The printer's own process stops while it has the job: a message naming the printer in
// bounded time, the job kept by CUPS, and the next job to another queue still prints.
TEST_F(IppPrintTest, PrinterThatStopsAnsweringIsSaid)
{
    // At the program's own timings (the suite follows jobs for a shorter while): the
    // printer is asked after three seconds, twice, before the message.
    struct RealTimings {
        imaging::printing::FollowTimings suite = imaging::printing::CurrentFollowTimings();
        RealTimings() { imaging::printing::SetFollowTimingsForTests({}); }
        ~RealTimings() { imaging::printing::SetFollowTimingsForTests(suite); }
    } realTimings;
    const int pid = Env("MIRABO_TEST_IPP_PID").toInt();
    ASSERT_GT(pid, 0);
    choose(queue);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const ImgHandle image = BlackImage(100, 100);
    print(image, PrintRect{0, 0, 500, 500});
    EXPECT_TRUE(waitForMessage(queue, imaging::printing::kFollowMs + 5000));
    EXPECT_EQ(jobsHeld(), 1);
    // Still usable: a page to the PDF queue arrives.
    const QString out = Env("MIRABO_TEST_PDF_OUT");
    QFile::remove(out);
    choose(Env("MIRABO_TEST_CUPS_QUEUE"));
    print(image, PrintRect{0, 0, 500, 500});
    ImgKitMemFree(image);
    EXPECT_TRUE(testing_support::WaitForPdf(out, 60000));
}

// The print server stops answering (SIGSTOP): the window keeps being served (a timer
// ticks at least once a second throughout), and a message naming the server comes in
// bounded time, both when the printers are still to be looked up and when the job is
// being handed over; the page is kept as a PDF file, which the message names, and goes
// nowhere else.
TEST_F(IppPrintTest, PrintServerThatStopsAnsweringIsSaid)
{
    const int pid = Env("MIRABO_TEST_CUPSD_PID").toInt();
    ASSERT_GT(pid, 0);
    QTemporaryDir folder;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(folder.path());
    struct Back {
        QString cwd;
        ~Back() { QDir::setCurrent(cwd); }
    } back{oldCwd};
    choose(queue);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    const ImgHandle image = BlackImage(100, 100);
    for (const bool lookedUp : {false, true}) {  // NOLINT
        SCOPED_TRACE(lookedUp ? "printers known" : "printers to be looked up");
        imaging::printing::ForgetPrinters();
        waitForIdleQueue();
        if (lookedUp) {
            ASSERT_EQ(imaging::printing::LookUpPrinters().outcome, imaging::cups::Outcome::Ok);
        }
        prompter.script().messages.clear();
        const QStringList before = testing_support::SpoolFiles(spool);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        QElapsedTimer t;
        t.start();
        sinceTick.start();
        longestGap = 0;
        ticker.start();
        print(image, PrintRect{0, 0, 500, 500});
        EXPECT_TRUE(waitForMessage(QStringLiteral("印刷サーバ"), 15000));
        ticker.stop();
        ::kill(pid, SIGCONT);
        EXPECT_LT(t.elapsed(), 15000);
        EXPECT_LT(longestGap, 1000);
        ASSERT_EQ(prompter.script().messages.size(), 1u);
        const QString said = prompter.script().messages[0].text;
        EXPECT_TRUE(said.contains(QStringLiteral("印刷サーバ「%1」が応答しないため").arg(imaging::cups::ServerName())))
            << said.toStdString();
        EXPECT_TRUE(said.contains(imaging::LastFallbackPdf()));
        EXPECT_TRUE(testing_support::WaitForPdf(imaging::LastFallbackPdf(), 1000));
        // The server, answering again, holds no job of the page, and the printer got none.
        EXPECT_EQ(jobsHeld(), 0);
        EXPECT_EQ(testing_support::SpoolFiles(spool), before);
    }
    ImgKitMemFree(image);
}

// The device dialog ("ドライバ選択") chooses the printer (every queue, the default marked),
// the sheet and the copies, and says once that a remembered printer was gone.
TEST_F(IppPrintTest, DeviceDialogChoosesPrinterSheetAndCopies)
{
    testing_support::SaneSandbox sane;
    QString reason;
    if (!sane.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    testing_support::ScopedEnv xdgAgain("XDG_CONFIG_HOME", config.path().toLocal8Bit());  // the sandbox set its own
    choose(QStringLiteral("mirabo-gone"));
    ImgKitReleasePrinterDC(ImgKitGetPrinterDC());  // finds it gone
    QStringList notices;
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printerList"));
        auto* sheets = dialog->findChild<QComboBox*>(QStringLiteral("sheetList"));
        auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copiesBox"));
        auto* notice = dialog->findChild<QLabel*>(QStringLiteral("printerNotice"));
        EXPECT_TRUE(printers && sheets && copies && notice);
        if (!printers || !sheets || !copies || !notice) return int(QDialog::Rejected);
        notices << (notice->isVisibleTo(dialog) ? notice->text() : QString());
        QStringList names;
        for (int i = 0; i < printers->count(); ++i) names << printers->itemText(i);
        EXPECT_TRUE(names.contains(Env("MIRABO_TEST_CUPS_QUEUE") + QStringLiteral("（既定）"))) << names.join(',').toStdString();
        EXPECT_TRUE(names.contains(queue));
        EXPECT_EQ(printers->currentData().toString(), Env("MIRABO_TEST_CUPS_QUEUE"));  // the gone one's stand-in
        EXPECT_EQ(copies->value(), 1);
        printers->setCurrentIndex(printers->findData(queue));
        EXPECT_TRUE(sheets->itemText(0).startsWith(QStringLiteral("プリンタの既定（A4")));
        const int letter = sheets->findData(QStringLiteral("na_letter_8.5x11in"));
        EXPECT_GT(letter, 0);
        sheets->setCurrentIndex(letter);
        copies->setValue(3);
        return int(QDialog::Accepted);
    };
    ASSERT_EQ(ImgKitScanSelect(nullptr), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("mirabo-gone"))) << notices[0].toStdString();
    imaging::PrinterConfig c = imaging::LoadPrinterConfig();
    EXPECT_EQ(c.printer, queue);
    EXPECT_EQ(c.media, QStringLiteral("na_letter_8.5x11in"));
    EXPECT_EQ(c.copies, 3);
    ImgKitDC dc = ImgKitGetPrinterDC();
    EXPECT_EQ(imaging::PrintJobTarget(dc).printer, queue);
    EXPECT_EQ(imaging::PrintJobTarget(dc).media, QStringLiteral("na_letter_8.5x11in"));
    EXPECT_EQ(imaging::PrintJobTarget(dc).copies, 3);
    ImgKitReleasePrinterDC(dc);

    // Opened again: the choice is offered, the notice was said once.
    prompter.script().onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<imaging::DeviceListDialog*>(d);
        if (!dialog) return int(QDialog::Rejected);
        auto* notice = dialog->findChild<QLabel*>(QStringLiteral("printerNotice"));
        notices << (notice && notice->isVisibleTo(dialog) ? notice->text() : QString());
        EXPECT_EQ(dialog->printerChoice().printer, queue);
        EXPECT_EQ(dialog->printerChoice().media, QStringLiteral("na_letter_8.5x11in"));
        EXPECT_EQ(dialog->printerChoice().copies, 3);
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ImgKitScanSelect(nullptr), 0);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1].isEmpty());
}

}  // namespace

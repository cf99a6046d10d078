// Network scanners through SANE's airscan backend, against the tests' own eSCL server on
// the loopback: a copy from it prints at the right size; a scanner that does not answer
// fails with the copy's failure message, and its cancel button ends the wait.
#include "forms/main_window/frmmain.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "support/escl_server.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <optional>

using testing_support::CancelWhenShown;
using testing_support::EsclServer;

namespace {

class NetworkScanner : public testing_support::DeviceAppFixture {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/sane/libsane-airscan.so.1")) &&
            !QFile::exists(QStringLiteral("/usr/lib/sane/libsane-airscan.so.1")))
            GTEST_SKIP() << "sane-airscan is not installed (scripts/install-deps)";
        DeviceAppFixture::SetUp();
    }
    // Puts the one network scanner at url in SANE's configuration and chooses it.
    bool useScanner(const QString& url)
    {
        sandbox.setDllConf(testing_support::WriteAirscanConfig(sandbox.saneDir(), QStringLiteral("Mirabo eSCL"), url));
        for (const auto& d : imaging::sane::ListDevices())
            if (d.name.startsWith(QStringLiteral("airscan:"))) {
                imaging::ScannerConfig c;
                c.device = d;
                imaging::SaveScannerConfig(c);
                return true;
            }
        return false;
    }
};

TEST_F(NetworkScanner, ACopyFromAnEsclScannerPrintsAtTheRightSize)
{
    EsclServer server;
    ASSERT_TRUE(useScanner(server.url()));
    frmMain->Color_Dpi = 150;
    QFile::remove(pdfOut);
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    ASSERT_EQ(frmMain->ScanParams.Status, 0) << prompter->messageTexts().join("|").toStdString();
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(server.pages(), 1);
    ImageInfo info{};
    ASSERT_EQ(ImgKitImageInfo(frmMain->ScanImage, &info), 1);
    EXPECT_NEAR(info.Width, 8.27 * 150, 3);
    EXPECT_NEAR(info.Height, 11.69 * 150, 3);
    EXPECT_EQ(info.ColorKind, 5);
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    double w = 0, h = 0;
    int bands = 0;
    ASSERT_TRUE(testing_support::PdfImageSizeCm(pdfOut, &w, &h, &bands));
    // An A4 page at the same size, one centimetre of its height kept for the margin.
    EXPECT_NEAR(w, 20.92, 0.1);
    EXPECT_NEAR(h, 28.57, 0.1);
}

// A scanner that takes the connection and never answers: the copy fails by itself within
// the backend's timeout (five seconds for airscan's probe), or sooner when its cancel
// button is pressed, with the copy's failure message each time; the program goes on.
TEST_F(NetworkScanner, ASilentScannerFailsOrIsLeftWithItsCancelButton)
{
    EsclServer server(EsclServer::Mode::Silent);
    useScanner(server.url());  // listed or not, the copy must fail cleanly
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        prompter->messages.clear();
        QElapsedTimer clock;
        clock.start();
        std::optional<CancelWhenShown> canceller;
        if (cancel) canceller.emplace();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        if (canceller && canceller->clicked) clock = canceller->clock;
        canceller.reset();
        EXPECT_NE(frmMain->ScanParams.Status, 0);
        EXPECT_EQ(prompter->messageTexts().value(prompter->messageTexts().size() - 1),
                  QStringLiteral("データの取り込みに失敗しました"));
        EXPECT_LT(clock.elapsed(), cancel ? imaging::kAbandonAfterMs + 5000 : 60000);
        EXPECT_FALSE(frmMain->ui->BitBtn8->isEnabled());
    }
    // The scan given up comes back from the driver at its timeout and closes its session.
    QElapsedTimer back;
    back.start();
    while (imaging::sane::AbandonedSessions() > 0 && back.elapsed() < 30000) QThread::msleep(50);
    EXPECT_EQ(imaging::sane::AbandonedSessions(), 0);
}

// Nothing listens at the scanner's address: the copy fails with its message.
TEST_F(NetworkScanner, AnUnreachableScannerFails)
{
    quint16 port = 0;
    {
        EsclServer gone;  // a port that was just free, now closed
        port = gone.port();
    }
    useScanner(QStringLiteral("http://127.0.0.1:%1/eSCL").arg(port));
    QElapsedTimer clock;
    clock.start();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_NE(frmMain->ScanParams.Status, 0);
    EXPECT_EQ(prompter->messageTexts().value(prompter->messageTexts().size() - 1),
              QStringLiteral("データの取り込みに失敗しました"));
    EXPECT_LT(clock.elapsed(), 60000);
}

}  // namespace

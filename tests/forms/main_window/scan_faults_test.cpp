// When the scanner misbehaves: a driver that does not come back after a cancel, a manual
// copy whose scanner fails, a remembered scanner that is gone, a page beyond memory.
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "imaging/images/image_store.h"
#include "imaging/images/memory_limit.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kMm = 1 / 25.4;

class ScanFaults : public testing_support::DeviceAppFixture {
protected:
    void SetUp() override
    {
        DeviceAppFixture::SetUp();
        imaging::ForgetDeviceGoneNotice();
    }
    void TearDown() override
    {
        imaging::SetUsableMemoryForTests(0);
        DeviceAppFixture::TearDown();
    }
    void remember(const QString& name, const QString& vendor = {}, const QString& model = {},
                  imaging::sane::Source source = imaging::sane::Source::Flatbed)
    {
        imaging::ScannerConfig c;
        c.device.name = name;
        c.device.vendor = vendor;
        c.device.model = model;
        c.source = source;
        imaging::SaveScannerConfig(c);
    }
};

using testing_support::CancelWhenShown;

// A driver stuck in a read: SANE's pnm backend reading a named pipe that gets a page's
// header and a little of its data, then nothing. The cancel cannot reach it; after a few
// seconds its scanner process is ended, the scan fails with the copy's failure message
// and the program goes on: the next scan works. The same for a single page and for a
// stack from the feeder (a device without one gives the page of its bed).
TEST_F(ScanFaults, AHungDriverIsGivenUpAfterACancel)
{
    using imaging::sane::Source;
    for (const Source source : {Source::Flatbed, Source::Feeder}) {
        SCOPED_TRACE(source == Source::Flatbed ? "single page" : "feeder stack");
        QTemporaryDir dir;
        const QByteArray fifo = dir.filePath(QStringLiteral("page.ppm")).toLocal8Bit();
        ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
        remember(QStringLiteral("pnm:0"), {}, {}, source);
        imaging::sane::SetOptionOverrides({{"filename", QString::fromLocal8Bit(fifo)}});
        // The writer end stays open: the driver waits for data that never comes.
        const int writer = open(fifo.constData(), O_RDWR);
        ASSERT_GE(writer, 0);
        const QByteArray header = "P6\n300 300\n255\n";
        ASSERT_EQ(write(writer, header.constData(), size_t(header.size())), header.size());
        const QByteArray some(3000, '\x40');
        ASSERT_EQ(write(writer, some.constData(), size_t(some.size())), some.size());

        prompter->messages.clear();
        bool painted = false;
        QTimer paintCheck;
        paintCheck.setInterval(100);
        QObject::connect(&paintCheck, &QTimer::timeout, [&] { painted = true; });  // the loop runs
        paintCheck.start();
        const bool imageButtons = frmMain->ui->BitBtn8->isEnabled();
        qint64 afterCancel = -1;
        {
            // Only for this scan, once the driver has read all there is and waits.
            CancelWhenShown cancel([writer] {
                int unread = -1;
                return ioctl(writer, FIONREAD, &unread) == 0 && unread == 0;
            });
            frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
            ASSERT_TRUE(cancel.clicked);
            afterCancel = cancel.clock.elapsed();
        }
        EXPECT_TRUE(painted);
        // The driver gets its few seconds, and not many more (a bound for a loaded machine).
        EXPECT_GE(afterCancel, imaging::kAbandonAfterMs * 9 / 10);
        EXPECT_LT(afterCancel, imaging::kAbandonAfterMs + 5000);
        EXPECT_EQ(frmMain->ScanParams.Status, kScanStatusAbandoned);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("データの取り込みに失敗しました")});
        EXPECT_EQ(frmMain->ui->BitBtn8->isEnabled(), imageButtons);  // nothing else changes

        // The program stays usable: a scan from the other scanner works meanwhile.
        remember(QStringLiteral("test:0"));
        prompter->messages.clear();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        EXPECT_EQ(frmMain->ScanParams.Status, 0);
        EXPECT_TRUE(frmMain->ui->BitBtn8->isEnabled());

        // The hung scanner process was ended; the scan from the other scanner runs in a new
        // one, and no other is left behind.
        EXPECT_EQ(testing_support::ScannerProcesses(), 1);
        close(writer);
    }
    imaging::sane::Shutdown();
    EXPECT_EQ(testing_support::ScannerProcesses(), 0);
}

// A scanner process that crashes in the middle of a page: the copy fails with its message,
// the image held before is kept, the next copy works in a new scanner process, and none
// is left behind.
TEST_F(ScanFaults, AScannerProcessThatCrashesMidPageFailsTheCopyOnly)
{
    imaging::sane::SetOptionOverrides({{"read-limit", "true"},
                                       {"read-limit-size", "4096"},
                                       {"read-delay", "true"},
                                       {"read-delay-duration", "20000"}});
    frmMain->BW_Dpi = 100;
    const ImgHandle held = frmMain->ScanImage;
    QTimer crash;
    crash.setInterval(20);
    int crashed = 0;
    QObject::connect(&crash, &QTimer::timeout, [&] {
        const int pid = imaging::sane::ScannerProcessId();
        // The page is on its way once the progress window shows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (pid > 0 && w->isVisible() && w->windowTitle() == imaging::ScanCaption() && !crashed) {
                crashed = pid;
                kill(pid, SIGSEGV);
            }
    });
    crash.start();
    QElapsedTimer clock;
    clock.start();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    crash.stop();
    ASSERT_GT(crashed, 0);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(frmMain->ScanParams.Status, kScanStatusAbandoned);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("データの取り込みに失敗しました")});
    EXPECT_EQ(frmMain->ScanImage, held);
    EXPECT_EQ(testing_support::ScannerProcesses(), 0);

    imaging::sane::SetOptionOverrides({{"read-delay", "false"}, {"read-limit", "false"}});
    prompter->messages.clear();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(frmMain->ScanParams.Status, 0);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_NE(imaging::sane::ScannerProcessId(), crashed);
    EXPECT_EQ(testing_support::ScannerProcesses(), 1);
}

// A copy whose scan fails with a read error, then the close box, over and over, each time
// with fresh windows and a fresh scanner process: every run shows the copy's message and
// ends with its settings written. MIRABO_READ_ERROR_RUNS sets the count.
TEST_F(ScanFaults, AReadErrorThenTheCloseBoxWritesTheSettingsEveryTime)
{
    const int runs = qEnvironmentVariableIntValue("MIRABO_READ_ERROR_RUNS") > 0
                         ? qEnvironmentVariableIntValue("MIRABO_READ_ERROR_RUNS")
                         : 4;
    const char* const statuses[] = {"SANE_STATUS_COVER_OPEN", "SANE_STATUS_IO_ERROR"};
    const QString settings = startDir() + QStringLiteral("/ミラボ.ini");
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        imaging::sane::Shutdown();
        if (run > 0) start();  // fresh windows
        frmMain->BW_Dpi = 50;  // beyond the test backend's pipe: its reader waits to write
        imaging::sane::SetOptionOverrides({{"read-return-value", QString::fromLatin1(statuses[run % 2])}});
        QFile::remove(settings);
        prompter->messages.clear();
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("データの取り込みに失敗しました")});
        frmMain->FormClose(frmMain);
        EXPECT_TRUE(QFile::exists(settings));
        app::DestroyLastingWindows();
    }
    imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}});
    start();  // the fixture's own windows, for its end
}

// The same, each run a fresh program (this suite started again for that one test, once):
// a driver's reader thread stopped with an asynchronous cancel once left the loader's
// lock taken in the program, and the settings write at the close box, the first to load
// a converter in a fresh program, hung on it for good. A run that does not end within
// its time is a hang. MIRABO_FRESH_RUNS sets the count (200 for a long run by hand).
TEST(ScanFaultsFresh, AReadErrorThenTheCloseBoxEndsEveryFreshProgram)
{
    if (qEnvironmentVariableIsEmpty("SANE_CONFIG_DIR") || qEnvironmentVariableIsEmpty("MIRABO_TEST_PDF_OUT"))
        GTEST_SKIP() << "run under scripts/test";
    const int runs =
        qEnvironmentVariableIntValue("MIRABO_FRESH_RUNS") > 0 ? qEnvironmentVariableIntValue("MIRABO_FRESH_RUNS") : 4;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRABO_READ_ERROR_RUNS"), QStringLiteral("1"));
    env.remove(QStringLiteral("MIRABO_TEST_PRINT_SERVER"));  // this test's own server serves them too
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ScanFaults.AReadErrorThenTheCloseBoxWritesTheSettingsEveryTime")});
        ASSERT_TRUE(program.waitForStarted(10000));
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            FAIL() << "the program did not end: " << program.readAll().right(2000).toStdString();
        }
        const QByteArray out = program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << out.right(2000).toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.right(2000).toStdString();
    }
}

// The manual copy stops without a word of its own; the library says what failed: no
// scanner, or a scanner that opened and whose preview could not be read.
TEST_F(ScanFaults, ManualCopyWithAFailedScannerSaysSo)
{
    struct Case {
        const char* what;
        QString dll;
        const char* readStatus;
        QString message;
    };
    const Case cases[] = {
        {"none found", QString(), "Default", QStringLiteral("スキャナが見つかりません。")},
        {"read error", QStringLiteral("pnm\ntest\n"), "SANE_STATUS_IO_ERROR",
         QStringLiteral("プレビューの読み込みに失敗しました。\r\nスキャナは開けましたが、画像を読み取れませんでした。")},
    };
    // A small bed keeps the preview within the backend's pipe: a read that fails leaves
    // its reader thread nothing to wait for (its way out of a full pipe is a race of its own).
    sandbox.setTestConf({{"geometry_max", "geometry_max 20.0"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sandbox.setDllConf(c.dll);
        imaging::sane::SetOptionOverrides({{"read-return-value", QString::fromLatin1(c.readStatus)}});
        prompter->messages.clear();
        prompter->modalsShown.clear();
        frmMain->BitBtn4Click(frmMain->ui->BitBtn4);
        EXPECT_TRUE(prompter->modalsShown.empty());
        EXPECT_EQ(prompter->messageTexts(), QStringList{c.message});
        EXPECT_FALSE(frmMain->ui->BitBtn8->isEnabled());
    }
    imaging::sane::SetOptionOverrides({{"read-return-value", "Default"}});
}

// A remembered scanner that is gone: one message naming both before the other is used,
// once in a run.
TEST_F(ScanFaults, ARememberedScannerThatIsGoneIsNamed)
{
    remember(QStringLiteral("genesys:libusb:001:004"), QStringLiteral("Maker"), QStringLiteral("Flatbed 9"));
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(frmMain->ScanParams.Status, 0);
    ASSERT_EQ(prompter->messages.size(), 1u);
    const QString text = prompter->messages[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Maker Flatbed 9 (genesys:libusb:001:004)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(test:0)"))) << text.toStdString();
    prompter->messages.clear();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(frmMain->ScanParams.Status, 0);
    EXPECT_TRUE(prompter->messages.empty());
    // The remembered choice stays the user's.
    EXPECT_EQ(imaging::LoadScannerConfig().device.name, QStringLiteral("genesys:libusb:001:004"));
}

// A page beyond what the machine's memory holds: a message that says so, then the copy's
// own failure message.
TEST_F(ScanFaults, APageBeyondMemorySaysSo)
{
    imaging::SetUsableMemoryForTests(qint64(200) << 20);  // 50 MiB for one image
    frmMain->Color_Dpi = 600;                              // A4 in colour: 104 MB
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(frmMain->ScanParams.Status, kScanStatusTooLarge);
    ASSERT_EQ(prompter->messages.size(), 2u);
    EXPECT_TRUE(prompter->messages[0].text.contains(QStringLiteral("メモリに収まりません")));
    EXPECT_TRUE(prompter->messages[0].text.contains(QStringLiteral("52 MB")));
    EXPECT_EQ(prompter->messages[1].text, QStringLiteral("データの取り込みに失敗しました"));
}

}  // namespace

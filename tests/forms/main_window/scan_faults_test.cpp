// When the scanner misbehaves: a driver that does not come back after a cancel, a manual
// copy whose scanner fails, a remembered scanner that is gone, a page beyond memory.
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "imaging/images/memory_limit.h"
#include "imaging/imgkit.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "ui_frmmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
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
// seconds the scan is given up with the copy's failure message and the program goes on.
// When the driver comes back at last, the scanner works again. The same for a single page
// and for a stack from the feeder (a device without one gives the page of its bed).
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
            CancelWhenShown cancel;  // only for this scan
            frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
            ASSERT_TRUE(cancel.clicked);
            afterCancel = cancel.clock.elapsed();
        }
        EXPECT_TRUE(painted);
        // The driver gets its few seconds, and not many more (a bound for a loaded machine).
        EXPECT_GE(afterCancel, imaging::kAbandonAfterMs * 9 / 10);
        EXPECT_LT(afterCancel, imaging::kAbandonAfterMs + 5000);
        EXPECT_EQ(frmMain->ScanParams.Status, imaging::sane::kStatusAbandoned);
        EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("データの取り込みに失敗しました")});
        EXPECT_EQ(frmMain->ui->BitBtn8->isEnabled(), imageButtons);  // nothing else changes

        // The program stays usable: a scan from the other scanner works meanwhile.
        remember(QStringLiteral("test:0"));
        prompter->messages.clear();
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        EXPECT_EQ(frmMain->ScanParams.Status, 0);
        EXPECT_TRUE(frmMain->ui->BitBtn8->isEnabled());

        // The driver comes back when its pipe ends (it opens the pipe again on its way: it
        // gets a short page each time); its session closes the device by itself.
        close(writer);
        QElapsedTimer back;
        back.start();
        while (imaging::sane::AbandonedSessions() > 0 && back.elapsed() < 10000) {
            const int again = open(fifo.constData(), O_RDWR | O_NONBLOCK);
            if (again >= 0) {
                if (write(again, header.constData(), size_t(header.size())) < 0) break;
                QThread::msleep(50);
                close(again);
            }
            QThread::msleep(20);
        }
        EXPECT_EQ(imaging::sane::AbandonedSessions(), 0);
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
    EXPECT_EQ(frmMain->ScanParams.Status, imaging::sane::kStatusTooLarge);
    ASSERT_EQ(prompter->messages.size(), 2u);
    EXPECT_TRUE(prompter->messages[0].text.contains(QStringLiteral("メモリに収まりません")));
    EXPECT_TRUE(prompter->messages[0].text.contains(QStringLiteral("52 MB")));
    EXPECT_EQ(prompter->messages[1].text, QStringLiteral("データの取り込みに失敗しました"));
}

}  // namespace

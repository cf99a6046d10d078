// A printing system that changes or fails while the program runs: a printer deleted, a
// print server that dies or names a dead socket, one that stops answering once it has
// the job, a hand-over given up; and the messages, which never show the server's English.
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

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString Env(const char* name) { return qEnvironmentVariable(name); }

using testing_support::RunTool;

// A socket's file where nothing listens: a server that was there and is gone.
QString DeadSocket(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("dead.sock"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), size_t(std::min<qsizetype>(p.size(), sizeof addr.sun_path - 1)));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound ? path : QString();
}

// Prints one small black page on the printer of the moment.
void PrintPage()
{
    const ImgHandle image = testing_support::BlackImage(100, 100);
    const PrintRect rect{0, 0, 500, 500};
    ImgKitDC dc = ImgKitGetPrinterDC();
    EXPECT_EQ(ImgKitPrintStart(dc, 0), 1);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
    EXPECT_EQ(ImgKitPrintEnd(dc), 1);
    ImgKitReleasePrinterDC(dc);
    ImgKitMemFree(image);
}

class PrintFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("CUPS_SERVER").isEmpty() || Env("MIRABO_TEST_PDF_OUT").isEmpty())
            GTEST_SKIP() << "no private CUPS server: run under scripts/test";
        ASSERT_TRUE(config.isValid() && folder.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(folder.path());  // where a page kept as a PDF goes
        imaging::printing::ForgetPrinters();
        imaging::ResetPrintNoticesForTests();
    }
    void TearDown() override
    {
        // The suite's server is never left stopped.
        if (const int pid = Env("MIRABO_TEST_CUPSD_PID").toInt(); pid > 0) ::kill(pid, SIGCONT);
        imaging::printing::WaitForFollowUps(30000);
        imaging::printing::ForgetPrinters();
        if (!oldCwd.isEmpty()) QDir::setCurrent(oldCwd);
    }

    void choose(const QString& printer)
    {
        imaging::PrinterConfig c;
        c.printer = printer;
        ASSERT_TRUE(imaging::SavePrinterConfig(c));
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

    QStringList keptFiles() const { return QDir(folder.path()).entryList({QStringLiteral("ミラボ印刷-*.pdf")}); }

    QTemporaryDir config, folder;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
    testing_support::PrompterScope prompter;
    QString oldCwd;
};

// A printer deleted while the program runs: the next copy goes to the default, as when
// the printers are found afresh at the start, and the device dialog will say so.
TEST_F(PrintFaults, APrinterDeletedDuringARunGivesWayToTheDefault)
{
    const QString doomed = QStringLiteral("mirabo-doomed");
    ASSERT_FALSE(RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-p"), doomed, QStringLiteral("-E"),
                                                     QStringLiteral("-v"), QStringLiteral("file:///dev/null")})
                     .isNull());
    struct Remove {
        QString queue;
        ~Remove() { RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}); }
    } remove{doomed};
    choose(doomed);
    PrintPage();  // the printers are found, the queue among them
    ASSERT_TRUE(imaging::printing::WaitForFollowUps(30000));
    ASSERT_TRUE(prompter.script().messages.empty()) << prompter.script().messageTexts().join('|').toStdString();

    ASSERT_FALSE(RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), doomed}).isNull());
    const QString out = Env("MIRABO_TEST_PDF_OUT");
    QFile::remove(out);
    PrintPage();
    EXPECT_TRUE(testing_support::WaitForPdf(out, 60000)) << "the default queue got no page";
    imaging::printing::WaitForFollowUps(30000);
    EXPECT_TRUE(prompter.script().messages.empty()) << prompter.script().messageTexts().join('|').toStdString();
    const imaging::PrinterConfig c = imaging::LoadPrinterConfig();
    EXPECT_EQ(c.gonePrinter, doomed);
    EXPECT_EQ(c.usedInstead, Env("MIRABO_TEST_CUPS_QUEUE"));
}

// The print server dies while the program runs (a private one of this test's own, killed),
// or the server named is a dead socket: every copy is kept as a PDF file of its own, and
// every one says so with the reason, the server that cannot be reached, not "no printer".
TEST_F(PrintFaults, EveryCopyTheServerCannotTakeIsKeptAndSaid)
{
    QTemporaryDir own;
    const QString script = QStringLiteral(MIRABO_SOURCE_DIR "/scripts/private-cups");
    const QString started = RunTool(script, {QStringLiteral("start"), own.filePath(QStringLiteral("cups"))}, 90000);
    ASSERT_FALSE(started.isNull()) << "the test's own print server did not start";
    struct Stop {
        QString script, dir;
        ~Stop() { RunTool(script, {QStringLiteral("stop"), dir}); }
    } stop{script, own.filePath(QStringLiteral("cups"))};
    const auto exported = [&](const char* name) {
        const QRegularExpression re(QStringLiteral("export %1='([^']*)'").arg(QLatin1String(name)));
        return re.match(started).captured(1);
    };
    const QString deadSocket = DeadSocket(own);
    ASSERT_FALSE(deadSocket.isEmpty());

    for (const bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "the server dies" : "a dead socket");
        testing_support::ScopedEnv server("CUPS_SERVER", (dies ? exported("CUPS_SERVER") : deadSocket).toLocal8Bit());
        imaging::printing::ForgetPrinters();
        prompter.script().messages.clear();
        for (const QString& f : keptFiles()) QFile::remove(folder.filePath(f));
        if (dies) {
            PrintPage();
            ASSERT_TRUE(testing_support::WaitForPdf(exported("MIRABO_TEST_PDF_OUT"), 60000));
            ASSERT_TRUE(imaging::printing::WaitForFollowUps(30000));
            ASSERT_TRUE(prompter.script().messages.empty());
            ASSERT_EQ(::kill(exported("MIRABO_TEST_CUPSD_PID").toInt(), SIGKILL), 0);
        }
        for (int copy = 1; copy <= 3; ++copy) {
            SCOPED_TRACE(copy);
            PrintPage();
            ASSERT_TRUE(imaging::printing::WaitForFollowUps(30000));
            ASSERT_EQ(int(prompter.script().messages.size()), copy)
                << prompter.script().messageTexts().join('|').toStdString();
            ASSERT_EQ(keptFiles().size(), copy);
            const QString said = prompter.script().messages.back().text;
            EXPECT_TRUE(
                said.contains(QStringLiteral("印刷サーバ「%1」に接続できないため").arg(imaging::cups::ServerName())))
                << said.toStdString();
            EXPECT_TRUE(said.contains(imaging::LastFallbackPdf())) << said.toStdString();
            EXPECT_TRUE(testing_support::WaitForPdf(imaging::LastFallbackPdf(), 1000));
        }
    }
}

// The device dialog with a server that cannot be reached says why its printer box is
// empty, as it does for a server without queues.
TEST_F(PrintFaults, TheDeviceDialogSaysWhyThereIsNoPrinter)
{
    QTemporaryDir dir;
    const QString deadSocket = DeadSocket(dir);
    ASSERT_FALSE(deadSocket.isEmpty());
    const struct {
        const char* what;
        QString server;
        QString said;
    } cases[] = {
        {"a dead socket", deadSocket, QStringLiteral("印刷サーバ「%1」に接続できません。").arg(deadSocket)},
        {"no socket at all", dir.filePath(QStringLiteral("none.sock")), QStringLiteral("プリンタがありません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScopedEnv server("CUPS_SERVER", c.server.toLocal8Bit());
        imaging::DeviceListDialog dialog(nullptr, {}, -1);
        imaging::OfferPrinters(dialog);
        auto* notice = dialog.findChild<QLabel*>(QStringLiteral("printerNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisibleTo(&dialog));
        EXPECT_TRUE(notice->text().startsWith(c.said)) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(QStringLiteral("PDF ファイルに保存されます")));
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("printerGroup"))->isEnabled());
    }
}

// The server stops answering just after it has taken the job: the follower says so in
// the time a hand-over may wait, in the words of the other steps.
TEST_F(PrintFaults, AFollowerThatGetsNoAnswerSaysSo)
{
    const int pid = Env("MIRABO_TEST_CUPSD_PID").toInt();
    ASSERT_GT(pid, 0);
    choose(Env("MIRABO_TEST_CUPS_QUEUE"));
    ASSERT_EQ(imaging::printing::LookUpPrinters().outcome, imaging::cups::Outcome::Ok);
    PrintPage();
    ASSERT_TRUE(imaging::printing::WaitForHandOvers(30000));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    const QString said = QStringLiteral("印刷サーバ「%1」が応答しません。").arg(imaging::cups::ServerName());
    EXPECT_TRUE(waitForMessage(said, imaging::printing::kSubmitMs + 6000));
    ::kill(pid, SIGCONT);
    EXPECT_GE(t.elapsed(), imaging::printing::kSubmitMs - 500);
    imaging::printing::WaitForFollowUps(30000);
    ASSERT_EQ(prompter.script().messages.size(), 1u) << prompter.script().messageTexts().join('|').toStdString();
    EXPECT_TRUE(prompter.script().messages[0].text.contains(QStringLiteral("ジョブは印刷サーバに渡しました")));
}

// A hand-over given up while the server does not answer leaves no empty job behind once
// the server answers again: stopped before the job (its creation unanswered, the server
// creates it when it goes on), or once it took the job and then nothing of its pages.
TEST_F(PrintFaults, AnAbandonedHandOverLeavesNoEmptyJob)
{
    const int pid = Env("MIRABO_TEST_CUPSD_PID").toInt();
    ASSERT_GT(pid, 0);
    const QString queue = Env("MIRABO_TEST_CUPS_QUEUE");
    choose(queue);
    const imaging::printing::Target target = imaging::printing::ResolveTarget();
    ASSERT_EQ(target.kind, imaging::printing::Target::Printer);
    imaging::cups::JobRequest request;
    request.printer = target.printer.name;
    request.title = QStringLiteral("ミラボ");
    for (const bool jobTaken : {false, true}) {
        SCOPED_TRACE(jobTaken ? "pages in flight" : "stopped before the job");
        prompter.script().messages.clear();
        if (!jobTaken) {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        }
        {
            imaging::printing::StreamedJob job(target, request);
            if (jobTaken) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return testing_support::ActiveJobs(queue) == 1; }, 10000));
                ASSERT_EQ(::kill(pid, SIGSTOP), 0);
                // More than the connection holds: the stopped server takes none of it.
                const QByteArray page(8 << 20, ' ');
                job.write(QByteArray("%PDF-1.4\n"));
                for (int k = 0; k < 3; ++k) job.write(page, true);
                EXPECT_FALSE(job.waitForRoom());
            } else {
                job.write(QByteArray("%PDF-1.4\n%%EOF\n"), true);
            }
        }
        ASSERT_TRUE(imaging::printing::WaitForHandOvers(30000));
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(imaging::printing::WaitForFollowUps(30000));
        // What the server was sent while stopped it has carried out by now.
        QThread::msleep(1000);
        EXPECT_EQ(testing_support::ActiveJobs(queue), 0) << "a job was left";
        // Said once: the server that took nothing, or the page kept as a PDF file.
        EXPECT_EQ(prompter.script().messages.size(), 1u) << prompter.script().messageTexts().join('|').toStdString();
        RunTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    }
}

// The server's English never shows: its state reasons in Japanese, its texts left out.
TEST(PrintMessages, NoEnglishOfTheServerIsShown)
{
    using namespace imaging::printing;
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    imaging::cups::JobStatus s;
    s.state = imaging::cups::kPending;
    s.printer.name = QStringLiteral("プリンタA");
    s.printer.reasons = {QStringLiteral("offline-report")};
    s.printer.stateMessage = QStringLiteral("Rendering completed");
    struct Case {
        const char* what;
        QString text;
        QString contains;
    };
    imaging::cups::JobStatus stopped = s;
    stopped.printer.state = imaging::cups::kStopped;
    stopped.printer.reasons = {QStringLiteral("media-empty-error"), QStringLiteral("cover-open-warning"),
                               QStringLiteral("com.example-unknown")};
    stopped.printer.stateMessage = QStringLiteral("The printer may not exist or is unavailable at this time.");
    imaging::cups::JobStatus aborted = s;
    aborted.state = imaging::cups::kAborted;
    aborted.printer.reasons = {};
    const Case cases[] = {
        {"a queue offline", JobTroubleText(s), QStringLiteral("（プリンタがオフラインです）")},
        {"a stopped queue", JobTroubleText(stopped), QStringLiteral("（用紙がありません、カバーが開いています）")},
        {"an aborted job", JobTroubleText(aborted), QStringLiteral("中止されました。")},
        {"a refused hand-over", SubmitFailedText(QStringLiteral("プリンタA"), 0x0400, QStringLiteral("Bad Request")),
         QStringLiteral("に印刷できませんでした。")},
        {"a refused format",
         SubmitFailedText(QStringLiteral("プリンタA"), 0x040A, QStringLiteral("Unsupported format")),
         QStringLiteral("（文書の形式を受け付けません）")},
        {"a server error", ServerFailedText(QStringLiteral("サーバ"), QStringLiteral("Internal Server Error")),
         QStringLiteral("エラーを返しました。")},
        {"the server's Japanese", ServerFailedText(QStringLiteral("サーバ"), QStringLiteral("内部エラー")),
         QStringLiteral("（内部エラー）")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(english.match(c.text).hasMatch()) << c.what << ": " << c.text.toStdString();
        EXPECT_TRUE(c.text.contains(c.contains)) << c.what << ": " << c.text.toStdString();
    }
}

}  // namespace

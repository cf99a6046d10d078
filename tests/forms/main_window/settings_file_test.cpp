/*
 * Checks how the program's settings survive a start and an end: what a missing, complete, short or
 * damaged file yields, and which bytes are written back. A typical test puts bytes in the start
 * folder, calls start(), looks at the main window and the size dialog, then ends through
 * EndButtonClick and compares the file. The bytes have to be in place before start(), which reads
 * them. A scripted prompter records messages and quit requests, so ending the program leaves the
 * test running.
 */
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "logic/cp932.h"
#include "logic/settings_codec.h"
#include "platform/folder_lock.h"
#include "support/app_fixture.h"
#include "support/files.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>

using testing_support::AppFixture;
using testing_support::DefaultSettingsBytes;

namespace {
const QString kOpenFailed = QStringLiteral("初期化ファイルが開けませんでした。");
const QString kCreateFailed = QStringLiteral("初期化ファイルが作れませんでした。");

// The settings file is in code page 932 while these literals are UTF-8; without the conversion the
// closing Japanese note would not compare equal.
QByteArray sjis(const char* utf8) { return app::ToCp932(QString::fromUtf8(utf8)); }
}  // namespace

class SettingsFile : public AppFixture {};

TEST_F(SettingsFile, FirstStartShowsTheMessageAndUsesTheDefaults)
{
    start();
    EXPECT_EQ(prompter->messageTexts(), QStringList{kOpenFailed});
    EXPECT_TRUE(frmMain->NoLogo);
    EXPECT_EQ(frmMain->ui->BW_Label->text(), "300");
    EXPECT_EQ(frmMain->ui->Color_Label->text(), "72");
    EXPECT_EQ(frmMain->ui->Harf_Label->text(), "144");
    EXPECT_EQ(frmMain->ui->Paper_Label->text(), "Ａ４");
    EXPECT_EQ(frmMain->ui->ZoomPress_Label->text(), "100% (等倍)");
    // 100 % of A4's width: 8.27 x 2.53 x 100 = 2092.3, cut to a whole number.
    EXPECT_EQ(frmMain->PrintWidth, 2092);
    EXPECT_EQ(frmMain->PrintHeight, 2857);
    EXPECT_TRUE(frmMain->ui->Label1->isEnabled());
    EXPECT_FALSE(frmMain->ui->Label25->isHidden());
}

TEST_F(SettingsFile, TheDefaultsAreWrittenByteForByteAtTheEnd)
{
    start();
    frmMain->EndButtonClick(frmMain);
    EXPECT_EQ(writtenSettings(), DefaultSettingsBytes());
    EXPECT_EQ(prompter->quitCalls, 1);
    EXPECT_EQ(prompter->lastQuitStatus, 0);
}

TEST_F(SettingsFile, ClosingTheWindowWritesTheSettingsAsTheMenuDoes)
{
    start();
    frmMain->show();
    // The label is spoilt on purpose: the file must take the number from BW_Dpi, so field 4 comes
    // out as 600 and not as x.
    frmMain->ui->BW_Label->setText("x");
    frmMain->BW_Dpi = 600;
    frmMain->close();
    EXPECT_TRUE(writtenSettings().startsWith("1/0/0/600/72/144/"));
    EXPECT_EQ(prompter->quitCalls, 1);
}

TEST_F(SettingsFile, TheDefaultFileReadsBackWithEmptyFreeZoomEdits)
{
    writeSettings(DefaultSettingsBytes());
    start();
    EXPECT_TRUE(prompter->messages.empty());
    // Fields 22 and 23 are texts and may be empty, whereas an empty number field stops the reading
    // with a message.
    EXPECT_EQ(FSizeDialog->ui->Edit1->text(), "");
    EXPECT_EQ(FSizeDialog->ui->Edit2->text(), "");
    EXPECT_EQ(FSizeDialog->ui->Edit9->text(), "21.00");
    frmMain->EndButtonClick(frmMain);
    EXPECT_EQ(writtenSettings(), DefaultSettingsBytes());
}

TEST_F(SettingsFile, EveryFieldReadsBackAsWritten)
{
    // Fields count from 1: 4 to 6 are the resolutions, 7 the zoom mode, 8 and 9 its percentages,
    // 15 the read size mode. Here 15 is 4, the free size, so the paper label is built from fields
    // 10 and 11.
    writeSettings(sjis("0/1/1/600/150/200/8/120/80/29.7/21.05/0/0/0/4/0/0/1/12.50/8.25/2/120/80/1/  <-"));
    start();
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_FALSE(frmMain->NoLogo);
    EXPECT_TRUE(frmMain->ShowOnScan);
    EXPECT_TRUE(frmMain->FreeAspectView);
    EXPECT_EQ(frmMain->ui->Label21->text(), "縦横比を保持しない");
    EXPECT_EQ(frmMain->Color_Dpi, 150);
    EXPECT_EQ(frmMain->ui->Label19->text(), "ドラフト");
    EXPECT_EQ(frmMain->ui->Label25->text(), "無視(実寸)");
    EXPECT_FALSE(frmMain->SpareFlag);
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_EQ(frmMain->ui->Paper_Label->text(), "29.7cm X 21.05cm");
    EXPECT_FALSE(frmMain->ui->CheckBox1->isChecked());
    EXPECT_TRUE(frmMain->ui->CheckBox2->isChecked());
    EXPECT_TRUE(FSizeDialog->ui->RadioButton2->isChecked());
    EXPECT_TRUE(FSizeDialog->ui->RadioButton1->isChecked());
    EXPECT_EQ(frmMain->ZoomVPct, 120);
    EXPECT_EQ(frmMain->ZoomHPct, 80);
    // Free zoom given in centimetres: the label shows the two centimetre edits.
    EXPECT_EQ(frmMain->ui->ZoomPress_Label->text(), "12.50 Cm X 8.25 Cm");
    EXPECT_FALSE(frmMain->ui->CheckBox2->isHidden());
    frmMain->EndButtonClick(frmMain);
    // The note after the last slash is not a field: it was cut short in the input and comes back
    // in full, while the fields return unchanged, the trailing zero of 12.50 included.
    EXPECT_EQ(writtenSettings(),
              sjis("0/1/1/600/150/200/8/120/80/29.7/21.05/0/0/0/4/0/0/1/12.50/8.25/2/120/80/1/"
                   "  <-ここの値は変更しないで下さい."));
}

TEST_F(SettingsFile, FreeZoomInPercentComposesTheLabel)
{
    writeSettings(testing_support::SettingsBytes({{7, "8"}, {22, "120"}, {23, "80"}, {24, "1"}}));
    start();
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(frmMain->ui->ZoomPress_Label->text(), "120 % X 80 %");
    EXPECT_EQ(frmMain->PrintWidth, 2510);  // 8.27 x 2.53 x 120
}

// The three numbers sample fields 4, 5 and 15, so they tell how far the reading got. A field not
// reached keeps its default: 300, 72 and 3.
struct DamagedCase {
    const char* what;
    QByteArray bytes;
    bool message;
    int32_t bwDpi, colorDpi, readSizeMode;
};

TEST_F(SettingsFile, DamagedFiles)
{
    // Placed after 41 bytes, the 280 nines carry field 15 beyond byte 255. Its closing slash is
    // not seen, so the field does not count and the mode stays 3 without a message.
    const QByteArray longText(280, '9');
    // Reading stops with a message at the first bad number, and the fields before it stay applied.
    // In the first case field 4 gives 400, abc in field 5 leaves 72, and the 1 in field 15 is not
    // reached, so the mode stays 3. Too few or too many fields bring no message.
    const DamagedCase cases[] = {
        {"letters in field 5", sjis("1/0/0/400/abc/200/4/100/100/28.7/21/1/0/1/1/0/1/0/21.00/18.50/0///0/"),
         true, 400, 72, 3},
        {"23 separators", sjis("1/0/0/400/96/200/4/100/100/28.7/21/1/0/1/1/0/1/0/21.00/18.50/0//"), false, 400, 96, 1},
        {"25 separators", sjis("1/0/0/400/96/200/4/100/100/28.7/21/1/0/1/2/0/1/0/21.00/18.50/0///0/7/"),
         false, 400, 96, 2},
        {"0 bytes", QByteArray(), false, 300, 72, 3},
        {"no separator at all", QByteArray("1234"), false, 300, 72, 3},
        {"an empty number field", sjis("1//0/400/"), true, 300, 72, 3},
        {"300 bytes, fields past 255 unread", sjis("1/0/0/400/96/200/4/100/100/28.7/21/1/0/1/") + longText + "/1/",
         false, 400, 96, 3},
        {"a number too large for its field", sjis("1/0/0/99999999999/"), true, 300, 72, 3},
        {"invalid Shift-JIS bytes in a text field",
         sjis("1/0/0/400/96/200/4/100/100/28.7/21/1/0/1/1/0/1/0/21.00/18.50/0/") + QByteArray("\x81\xff/0/0/"),
         false, 400, 96, 1},
        {"invalid Shift-JIS bytes in a number field", QByteArray("1/0/0/4\x81\x82\xff/"), true, 300, 72, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is already set up when the body begins, so it is taken down before each new
        // SetUp. The framework's own TearDown at the end then still has a matching SetUp.
        TearDown();
        SetUp();
        writeSettings(c.bytes);
        start();
        EXPECT_EQ(prompter->messageTexts().contains(kOpenFailed), c.message);
        EXPECT_EQ(frmMain->BW_Dpi, c.bwDpi);
        EXPECT_EQ(frmMain->Color_Dpi, c.colorDpi);
        EXPECT_EQ(frmMain->ReadSizeMode, c.readSizeMode);
    }
}

TEST_F(SettingsFile, FieldTwentyOneOfOneRecomputesTheVerticalSizeWithTheDefaultInches)
{
    // The horizontal size leads before start-up has applied the read size: A4's inches.
    writeSettings(testing_support::SettingsBytes({{15, "1"}, {21, "1"}}));
    start();
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_TRUE(FSizeDialog->ui->RadioButton4->isChecked());
    // 18.50 x 11.69 / 8.27 = 26.15. The postcard that field 15 asks for would give 18.50 x 5.83 /
    // 3.94 = 27.37.
    EXPECT_EQ(FSizeDialog->ui->Edit9->text(), "26.15");
    EXPECT_TRUE(FSizeDialog->ui->Edit10->isEnabled());
    EXPECT_FALSE(FSizeDialog->ui->Edit9->isEnabled());
    EXPECT_EQ(frmMain->ui->Paper_Label->text(), "葉書");
}

TEST_F(SettingsFile, AZoomTooLargeForThePrintSizeIsReportedAndStartUpGoesOn)
{
    writeSettings(testing_support::SettingsBytes({{8, "1e300"}}));
    start();
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.contains("範囲")) << prompter->messages[0].text.toStdString();
    // 1e300 converts as a number, but the print size made from it does not fit, so the width held
    // before stays. A value of 2092 would mean it had been calculated at 100 %.
    EXPECT_EQ(frmMain->PrintWidth, 2100);  // kept
    EXPECT_TRUE(frmMain->Timer1->interval() == 250);
}

TEST_F(SettingsFile, ASlashTypedIntoASavedTextIsLeftOut)
{
    start();
    ui::setText(FSizeDialog->ui->Edit1, "1/20");
    ui::setText(FSizeDialog->ui->Edit2, "//");
    frmMain->EndButtonClick(frmMain);
    const QByteArray bytes = writtenSettings();
    // A slash kept in a text would split it and shift the fields behind it. 1/20 is written as 120
    // and // as nothing, so the count stays 24.
    EXPECT_EQ(app::SplitSettingsFields(bytes).size(), 24u);
    EXPECT_TRUE(bytes.contains("/0/120//0/  <-")) << bytes.toStdString();
}

TEST_F(SettingsFile, TheStartDirectorysFileIsReadAndWritten)
{
    writeSettings(sjis("1/0/0/500/"));
    start();
    EXPECT_EQ(frmMain->BW_Dpi, 500);
    EXPECT_EQ(frmMain->StartDir, QDir::currentPath());
    frmMain->EndButtonClick(frmMain);
    EXPECT_TRUE(writtenSettings().startsWith("1/0/0/500/72/"));
}

TEST_F(SettingsFile, AFailedWriteKeepsThePreviousFileAndStillEnds)
{
    const QByteArray before = DefaultSettingsBytes();
    writeSettings(before);
    start();
    frmMain->BW_Dpi = 1200;
    // A file-size limit makes the write fail even for root, as a full disk would.
    {
        // Sixteen bytes are fewer than the settings need. The limit lasts for this block only, so
        // the checks after it work without it.
        const testing_support::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        frmMain->EndButtonClick(frmMain);
    }
    EXPECT_EQ(prompter->messageTexts(), QStringList{kCreateFailed});
    EXPECT_EQ(prompter->quitCalls, 1);
    EXPECT_EQ(writtenSettings(), before);
    EXPECT_EQ(QDir(startDir()).entryList(QDir::Files), QStringList{"ミラボ.ini"});
}

TEST(SettingsCodec, SplitsFieldsAsMet)
{
    // A field counts once its slash is met: the empty one between a and b is kept, while c has no
    // closing slash and is dropped.
    const auto f = app::SplitSettingsFields("a//b/c");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], "a");
    EXPECT_EQ(f[1], "");
    EXPECT_EQ(f[2], "b");
    EXPECT_EQ(app::SettingsReal(28.7), "28.7");
    const double odd = 0.1 + 0.2;  // needs 17 digits to read back
    EXPECT_EQ(std::strtod(app::SettingsReal(odd).toLatin1().constData(), nullptr), odd);
}

// Two programs started in one folder: the first holds the folder's settings, and a later
// one says at its start that what it changes is not kept, and writes nothing at its end
// (before, whichever ended last overwrote the other's settings).
TEST_F(SettingsFile, ASecondProgramInTheFolderSaysItsSettingsAreNotKept)
{
    const QByteArray firsts = testing_support::SettingsBytes({{4, "500"}});
    writeSettings(firsts);
    {
        // Held in the test's own process, so the lock has to refuse a second holder even there.
        // The block keeps it taken until after EndButtonClick, the moment at which the second
        // program would write.
        const platform::FolderLock first(startDir());  // the program started first
        ASSERT_TRUE(first.held());
        start();
        EXPECT_TRUE(prompter->messageTexts().contains(QStringLiteral(
            "このフォルダではミラボがすでに動いています。\r\nこちらで変えた設定は、終了しても保存されません。")))
            << prompter->messageTexts().join("|").toStdString();
        frmMain->BW_Dpi = 600;
        frmMain->EndButtonClick(frmMain);
        EXPECT_EQ(prompter->quitCalls, 1);
    }
    EXPECT_EQ(writtenSettings(), firsts);
}

TEST_F(SettingsFile, TheFirstProgramInTheFolderHoldsItsSettings)
{
    start();
    EXPECT_FALSE(platform::FolderLock(startDir()).held());  // a second start finds it taken
    EXPECT_FALSE(prompter->messageTexts().join("|").contains(QStringLiteral("すでに動いています")));
    frmMain->BW_Dpi = 600;
    frmMain->EndButtonClick(frmMain);
    EXPECT_TRUE(writtenSettings().startsWith("1/0/0/600/"));
}

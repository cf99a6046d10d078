// Files that are not what they seem: links planted under the names the program writes in
// a shared (sticky, world-writable) start directory, named pipes under the names it
// reads, and a file-size limit that would end the process with SIGXFSZ.
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "imaging/images/image_store.h"
#include "logic/cp932.h"
#include "support/app_fixture.h"
#include "support/files.h"
#include "support/images.h"
#include "ui_frmmain.h"
#include "ui_okbottomdlg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ReadAll;

namespace {

const QString kSettingsUnreadable = QStringLiteral("初期化ファイルが開けませんでした。");
const QString kSettingsUnwritable = QStringLiteral("初期化ファイルが作れませんでした。");
const QString kNoInfo = QStringLiteral(
    "ミラボ用情報ファイルが開けませんでした。\r\n縦横の比率を保持しイメージの読込サイズを\r\n"
    "システムが決めて開きます。");

bool IsRegular(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

class HostileFiles : public testing_support::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(outside_.isValid());
    }
    QString path(const QString& name) const { return QDir(startDir()).filePath(name); }
    // The start directory as /tmp is: anyone may add entries, only their owner remove them.
    void makeShared() { ASSERT_EQ(::chmod(QFile::encodeName(startDir()).constData(), 01777), 0); }
    // A file outside the start directory and a link to it under `name` inside.
    QString plantLink(const QString& name)
    {
        const QString target = QDir(outside_.path()).filePath(name);
        EXPECT_TRUE(testing_support::WriteAll(target, "outside"));
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(name)).constData()), 0);
        return target;
    }
    void mkfifo(const QString& name) { ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0); }
    void holdImage(const QImage& image)
    {
        frmMain->WorkImage = imaging::Store(image);
        frmMain->ui->BitBtn5->setEnabled(true);
    }
    void save(const QString& name, int filterIndex)
    {
        if (filterIndex == 2)
            prompter->modalScripts.push_back(
                [](QDialog* d) { static_cast<TOKBottomDlg*>(d)->ui->OKBtn->click(); });
        prompter->fileAnswers.push_back({true, path(name), filterIndex});
        frmMain->BitBtn5Click(frmMain->ui->BitBtn5);
    }
    void load(const QString& name)
    {
        prompter->fileAnswers.push_back({true, path(name), 1});
        frmMain->BitBtn6Click(frmMain->ui->BitBtn6);
    }

private:
    QTemporaryDir outside_;
};

TEST_F(HostileFiles, LinksUnderTheWrittenNamesAreReplacedAndTheirTargetsLeftAlone)
{
    start();
    prompter->messages.clear();
    makeShared();
    const QStringList names{"scan.BMP", "scan.cpi", "photo.JPG", "photo.cpi", "ミラボ.ini"};
    QStringList targets;
    for (const QString& n : names) targets << plantLink(n);

    holdImage(testing_support::Random(40, 30, QImage::Format_RGB888, 3));
    save(QStringLiteral("scan.BMP"), 1);
    save(QStringLiteral("photo.JPG"), 2);
    frmMain->EndButtonClick(frmMain);

    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join('|').toStdString();
    for (const QString& t : targets) EXPECT_EQ(ReadAll(t), "outside") << t.toStdString();
    for (const QString& n : names) EXPECT_TRUE(IsRegular(path(n))) << n.toStdString();
    EXPECT_TRUE(ReadAll(path("scan.BMP")).startsWith("BM"));
    EXPECT_TRUE(ReadAll(path("photo.JPG")).startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(ReadAll(path("scan.cpi")).startsWith("3/8.27/11.68/"));
    EXPECT_TRUE(ReadAll(path("ミラボ.ini")).endsWith(app::ToCp932(QStringLiteral("/  <-ここの値は変更しないで下さい."))));
}

TEST_F(HostileFiles, ANameHeldByAPipeOrAFolderIsNotWrittenAndEachWriteSaysSo)
{
    start();
    mkfifo(QStringLiteral("pipe.BMP"));
    ASSERT_TRUE(QDir(startDir()).mkdir(QStringLiteral("ミラボ.ini")));
    holdImage(testing_support::Random(8, 8, QImage::Format_RGB888, 1));
    prompter->messages.clear();
    save(QStringLiteral("pipe.BMP"), 1);
    frmMain->EndButtonClick(frmMain);
    EXPECT_EQ(prompter->messageTexts(),
              (QStringList{"B:イメージの保存が出来ませんでした。\r\n" + path("pipe.BMP"), kSettingsUnwritable}));
    EXPECT_TRUE(QFileInfo(path("ミラボ.ini")).isDir());
    EXPECT_FALSE(QFile::exists(path("pipe.cpi")));
}

// Each of these would block in open() for good before the fix; the suite's time-out
// is then the failure.
TEST_F(HostileFiles, PipesUnderTheReadNamesTakeEachReadersFailurePath)
{
    mkfifo(QStringLiteral("ミラボ.ini"));
    start();
    EXPECT_EQ(prompter->messageTexts(), QStringList{kSettingsUnreadable});

    // An image whose info file is a pipe: the fallback read area.
    prompter->messages.clear();
    holdImage(testing_support::Random(20, 40, QImage::Format_RGB888, 2));
    save(QStringLiteral("page.BMP"), 1);
    ASSERT_TRUE(QFile::remove(path("page.cpi")));
    mkfifo(QStringLiteral("page.cpi"));
    load(QStringLiteral("page.BMP"));
    EXPECT_EQ(prompter->messageTexts(), QStringList{kNoInfo});
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_EQ(frmMain->ReadHeightInch, 10.0f);
    EXPECT_EQ(frmMain->ReadWidthInch, 5.0f);

    // An image file that is a pipe is no image.
    prompter->messages.clear();
    mkfifo(QStringLiteral("pipe.BMP"));
    load(QStringLiteral("pipe.BMP"));
    EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("エラー！？")});
}

// Before the fix the process ends here, killed by SIGXFSZ.
TEST_F(HostileFiles, ASavePastTheFileSizeLimitShowsTheMessageAndTheProgramGoesOn)
{
    std::signal(SIGXFSZ, SIG_DFL);
    start();
    holdImage(testing_support::Random(200, 200, QImage::Format_RGB888, 5));
    prompter->messages.clear();
    {
        const testing_support::FileSizeLimit limit(4096, testing_support::FileSizeLimit::Signal::AsTheProgramSetIt);
        ASSERT_TRUE(limit.active());
        save(QStringLiteral("big.BMP"), 1);
    }
    EXPECT_EQ(prompter->messageTexts(), QStringList{"B:イメージの保存が出来ませんでした。\r\n" + path("big.BMP")});
    EXPECT_EQ(QDir(startDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

}  // namespace

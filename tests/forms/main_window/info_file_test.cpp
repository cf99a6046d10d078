#include "logic/info_file.h"

#include "imaging/images/image_store.h"
#include "logic/cp932.h"
#include "support/app_fixture.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>

using image_info::CutTwoDecimals;
using image_info::InfoFileBytes;
using image_info::InfoFileName;
using image_info::ParseInfoBytes;
using image_info::ReadArea;

namespace {

QByteArray sjis(const char* utf8) { return app::ToCp932(QString::fromUtf8(utf8)); }

}  // namespace

TEST(InfoFile, SizesAreCutToTwoDecimalsWithoutRounding)
{
    // Single-precision values widen to a text that is sometimes a little below the value.
    const struct { float value; const char* text; } cases[] = {
        {3.94f, "3.94"},  {5.83f, "5.82"}, {7.17f, "7.17"},  {10.12f, "10.11"},
        {8.27f, "8.27"},  {11.69f, "11.68"}, {10.0f, "10"},  {7.5f, "7.5"},
        {0.0f, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(CutTwoDecimals(c.value), c.text) << c.value;
}

TEST(InfoFile, AnA4CopyWritesOneCp932LineWithTheTrailer)
{
    const QByteArray bytes = InfoFileBytes(3, 8.27f, 11.69f);
    EXPECT_EQ(bytes, sjis("3/8.27/11.68/  <-ここの値は変更しないで下さい."));
    // Shift-JIS, not UTF-8: "こ" is 82 B1; the line ends with the ASCII full stop.
    EXPECT_TRUE(bytes.contains(QByteArray("\x82\xB1", 2)));
    EXPECT_TRUE(bytes.endsWith("."));
    EXPECT_EQ(InfoFileBytes(4, 10.0f, 10.0f).left(9), "4/10/10/ ");
    EXPECT_EQ(InfoFileBytes(-1, 1.0f, 2.0f).left(6), "-1/1/2");
}

TEST(InfoFile, TheNameLosesItsLastThreeCharactersForCpi)
{
    const struct { const char* image; const char* info; } cases[] = {
        {"copy1.JPG", "copy1.cpi"},
        {"scan.bmp", "scan.cpi"},
        {"dir/a.jpg.BMP", "dir/a.jpg.cpi"},
        {"dir/photo", "dir/phcpi"},         // cut all the same
        {"dir.d/ab", "dir.d/cpi"},          // only the name is cut; the folder stays
        {"画像/写真.BMP", "画像/写真.cpi"},
        {"x/\U0001F600\U0001F600\U0001F600\U0001F600", "x/\U0001F600cpi"},  // whole characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(InfoFileName(QString::fromUtf8(c.image)), QString::fromUtf8(c.info)) << c.image;
}

TEST(InfoFile, ReadingStoresEachFieldAsItsSlashIsMet)
{
    const ReadArea start{9, 1.5f, 2.5f};
    const struct {
        const char* bytes;
        bool ok;
        ReadArea after;  // for ok cases
    } cases[] = {
        {"3/8.27/11.68/  <-ここの値は変更しないで下さい.", true, {3, 8.27f, 11.68f}},
        {"3/8.27/11.68/ anything the user wrote here/", true, {3, 8.27f, 11.68f}},
        {"4/7.5/10", true, {4, 7.5f, 2.5f}},          // no third "/": the height stays
        {"2", true, {9, 1.5f, 2.5f}},                 // no "/" at all
        {"", true, {9, 1.5f, 2.5f}},
        {"+1/3.94/5.82/", true, {1, 3.94f, 5.82f}},
        {"A4/8.27/11.68/", false, {}},                // first field no number
        {"3/8,27/11.68/", false, {}},
        {"3/8.27/eleven/", false, {}},
        {"3.0/8.27/11.68/", false, {}},               // the mode is an integer
        {"3//11.68/", false, {}},                     // an empty field
        {"/3/8.27/11.68/", false, {}},                // a leading "/"
        {"3/1e39/11.68/", false, {}},                 // beyond single precision
        {"4/2e9/44/", false, {}},                     // beyond any page
        {"4/100/100.01/", false, {}},
        {"4/100/100/", true, {4, 100.0f, 100.0f}},
        {"4/-8.27/11.68/", false, {}},                // no size at all
        {"4/0/11.68/", false, {}},
        {"4/8.27/1e-50/", false, {}},                 // no longer positive in single precision
    };
    for (const auto& c : cases) {
        ReadArea area = start;
        const bool ok = ParseInfoBytes(sjis(c.bytes), area);
        EXPECT_EQ(ok, c.ok) << c.bytes;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(area.mode, c.after.mode) << c.bytes;
        EXPECT_EQ(area.widthInch, c.after.widthInch) << c.bytes;
        EXPECT_EQ(area.heightInch, c.after.heightInch) << c.bytes;
    }
    // A field holds at most 31 characters.
    ReadArea area = start;
    const QByteArray width31 = "8.27" + QByteArray(27, '0');
    ASSERT_EQ(width31.size(), 31);
    EXPECT_TRUE(ParseInfoBytes("3/" + width31 + "/11.68/", area));
    EXPECT_EQ(area.widthInch, 8.27f);
    EXPECT_FALSE(ParseInfoBytes("3/" + width31 + "0/11.68/", area));
    EXPECT_FALSE(ParseInfoBytes("3/" + width31 + "0", area));  // also a field that never ends
}

class InfoFileOnDisk : public testing_support::AppFixture {
protected:
    app::CopyState state;
    QString image() const { return QDir(startDir()).filePath(QStringLiteral("copy1.BMP")); }
    QString info() const { return QDir(startDir()).filePath(QStringLiteral("copy1.cpi")); }
    void putInfo(const QByteArray& bytes)
    {
        QFile f(info());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readInfo() const
    {
        QFile f(info());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(InfoFileOnDisk, AFreeSizeIsWrittenCutAndReadBackAsSuch)
{
    state.ReadSizeMode = 4;
    state.ReadWidthInch = static_cast<float>(21.0 * app::kInchPerCm);   // 8.26771640777588
    state.ReadHeightInch = static_cast<float>(28.7 * app::kInchPerCm);  // 11.2992124557495
    EXPECT_TRUE(image_info::WriteInfoFile(image(), state));
    EXPECT_EQ(readInfo(), sjis("4/8.26/11.29/  <-ここの値は変更しないで下さい."));
    app::CopyState loaded;
    EXPECT_TRUE(image_info::ReadInfoFile(image(), loaded));
    EXPECT_EQ(loaded.ReadSizeMode, 4);
    EXPECT_EQ(loaded.ReadWidthInch, 8.26f);
    EXPECT_EQ(loaded.ReadHeightInch, 11.29f);
}

TEST_F(InfoFileOnDisk, AMissingOrBadFileFallsBackToTheImagesProportions)
{
    const ImgHandle scan = imaging::Store(QImage(1700, 2200, QImage::Format_Mono));
    // The last three: a side too small to hold the image's 1700 × 2200 pixels even at
    // the finest scan, 4800 dpi (0.001 inch reprinted a blank page).
    const QByteArray bad[] = {QByteArray(), sjis("A4/8.27/11.68/"), "3/8.27/11.68" + QByteArray(30, '0') + "/",
                              sjis("3//11.68/"), sjis("/8.27/11.68/"), sjis("4/0.001/0.001/"),
                              sjis("4/0.35/11.68/"), sjis("4/8.27/0.45/")};
    for (const QByteArray& content : bad) {
        QFile::remove(info());
        if (!content.isNull()) putInfo(content);
        app::CopyState s;
        s.ScanImage = scan;
        s.ReadSizeMode = 3;
        EXPECT_FALSE(image_info::ReadInfoFile(image(), s)) << content.constData();
        image_info::AreaFromImage(s);
        EXPECT_EQ(s.ReadSizeMode, 4);
        EXPECT_EQ(s.ReadHeightInch, 10.0f);
        EXPECT_NEAR(s.ReadWidthInch, 7.727, 0.0005);
        EXPECT_EQ(s.ReadWidthInch, static_cast<float>(1700.0L / 2200 * 10.0));
        EXPECT_EQ(s.ImageInfo.Width, 1700);
    }
    EXPECT_TRUE(prompter->messages.empty());  // the handler that reads it tells the user
    // The smallest area that holds them is taken.
    putInfo(sjis("4/0.36/0.46/"));
    app::CopyState s;
    s.ScanImage = scan;
    EXPECT_TRUE(image_info::ReadInfoFile(image(), s));
    EXPECT_EQ(s.ReadWidthInch, 0.36f);
    imaging::Release(scan);
}

// The earlier file of that name describes another image: left there, the new image
// would load at the other one's size.
TEST_F(InfoFileOnDisk, AFailedWriteRemovesTheEarlierFileAndIsReported)
{
    putInfo(sjis("1/3.94/5.82/  <-ここの値は変更しないで下さい."));
    state.ReadSizeMode = 3;
    {
        const testing_support::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(image_info::WriteInfoFile(image(), state));
    }
    EXPECT_TRUE(prompter->messages.empty());  // the handler that writes it tells the user
    EXPECT_FALSE(QFile::exists(info()));
    EXPECT_EQ(QDir(startDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

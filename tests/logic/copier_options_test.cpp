// copier.conf: every key and value through the file and back, and what a damaged or
// hostile file gives.
#include "logic/copier_options.h"

#include "support/devices.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using copier::Options;
using testing_support::ReadAll;
using testing_support::WriteAll;

// Gives each test a configuration folder of its own through XDG_CONFIG_HOME, so that loading and
// saving stay away from the user's real settings. The order of the members matters: xdg takes its
// value from config.path(), so config has to be declared, and thereby built, first.
class CopierOptionsFile : public ::testing::Test {
protected:
    QTemporaryDir config;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
    QString folder() const { return config.path() + QStringLiteral("/mirabo"); }
    QString path() const { return folder() + QStringLiteral("/copier.conf"); }
    // Writes the bytes directly, past SaveOptions, to plant content the encoder would not produce.
    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    void plant(const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        ASSERT_TRUE(WriteAll(path(), bytes));
    }
};

TEST(CopierOptions, DefaultsAreTheFirstValuesAndTheFileNamesEveryKey)
{
    const Options defaults;
    EXPECT_EQ(defaults.sides(), copier::Sides::OneToOne);
    EXPECT_EQ(defaults.binding(), copier::Binding::Long);
    EXPECT_TRUE(defaults.collate());
    EXPECT_FALSE(defaults.skipBlank());
    EXPECT_EQ(defaults.destination(), copier::Destination::Printer);
    EXPECT_TRUE(defaults.pdfFolder().isEmpty());
    // Compares the whole text, so a new key, a changed default or another order of the keys fails
    // here.
    EXPECT_EQ(copier::EncodeOptions(defaults),
              QByteArray("[copy]\nsides=1-1\nbinding=long\ncollate=true\nskip_blank=false\n"
                         "destination=printer\npdf_folder=\n"
                         "combine=1\ncombine_order=rows\ncombine_border=false\nidcard=false\nidcard_left=\n"
                         "idcard_top=\noriginal=text\nbackground=0\n"));
    EXPECT_EQ(defaults.combine(), 1);
    EXPECT_FALSE(defaults.combineColumns());
    EXPECT_FALSE(defaults.combineBorder());
    EXPECT_FALSE(defaults.idCard());
    EXPECT_EQ(defaults.idCardOffsetMm(), QPointF(0, 0));
    EXPECT_EQ(defaults.original(), copier::Original::Text);
    EXPECT_EQ(defaults.background(), 0);
}

TEST(CopierOptions, TheCopyFunctionsReadTheirKeys)
{
    Options o;
    ASSERT_TRUE(o.set("combine", QStringLiteral("4")));
    ASSERT_TRUE(o.set("original", QStringLiteral("mixed")));
    ASSERT_TRUE(o.set("background", QStringLiteral("3")));
    EXPECT_EQ(o.combine(), 4);
    EXPECT_EQ(o.original(), copier::Original::Mixed);
    EXPECT_EQ(o.background(), 3);
    ASSERT_TRUE(o.set("combine", QStringLiteral("2")));
    EXPECT_EQ(o.combine(), 2);
    // The card's offset: millimetres, clamped to the bed; what is no number is 0.
    struct Case {
        const char *left, *top;
        QPointF mm;
    };
    // Both texts are accepted as they stand, and the accessor makes the numbers of them: " 30 "
    // gives 30, -4 is raised to 0 and 1e9 lowered to kIdCardOffsetMaxMm. Infinity counts as no
    // number, so it gives 0 and not the upper bound.
    for (const Case& c : {Case{"12.5", " 30 ", {12.5, 30}}, Case{"-4", "1e9", {0, copier::kIdCardOffsetMaxMm}},
                          Case{"abc", "nan", {0, 0}}, Case{"", "inf", {0, 0}}}) {
        ASSERT_TRUE(o.set("idcard_left", QString::fromLatin1(c.left)));
        ASSERT_TRUE(o.set("idcard_top", QString::fromLatin1(c.top)));
        EXPECT_EQ(o.idCardOffsetMm(), c.mm) << c.left << " " << c.top;
    }
}

TEST_F(CopierOptionsFile, EveryValueOfEveryKeyRoundTrips)
{
    EXPECT_EQ(copier::LoadOptions(), Options()) << "no file: the defaults";
    // Walks the program's own key table, so a value added there is covered without a change here.
    // Each round starts from fresh defaults and sets one key, which ties a failure to that key and
    // value. A key that lists no values is passed over by the inner loop.
    for (const copier::Key& key : copier::Keys()) {
        for (size_t i = 0; i < key.values.size(); ++i) {
            Options o;
            ASSERT_TRUE(o.setChoice(key.name, int(i)));
            ASSERT_TRUE(copier::SaveOptions(o)) << key.name;
            EXPECT_EQ(copier::LoadOptions(), o) << key.name << "=" << key.values[i];
        }
    }
    // The free text must survive characters that mean something in the file: outer blanks, which
    // are dropped around a plain value such as "sides = 2-2", comment signs, quotes and the
    // backslash.
    for (const QString& folder : {QStringLiteral("/srv/コピー/スキャン済み"), QStringLiteral(" spaced "),
                                 QStringLiteral("a;b#c\"d\\e"), QStringLiteral("\"quoted\"")}) {
        Options o;
        ASSERT_TRUE(o.set("pdf_folder", folder));
        ASSERT_TRUE(o.setChoice("destination", 2));
        ASSERT_TRUE(copier::SaveOptions(o));
        EXPECT_EQ(copier::LoadOptions().pdfFolder(), folder);
    }
}

TEST(CopierOptions, ValuesOutsideTheTableAreRefused)
{
    Options o;
    EXPECT_FALSE(o.set("sides", QStringLiteral("2-3")));
    EXPECT_FALSE(o.set("collate", QStringLiteral("TRUE")));
    EXPECT_FALSE(o.set("colour", QStringLiteral("red")));
    // Written out as it is, the line break would start a second line and set sides as well.
    EXPECT_FALSE(o.set("pdf_folder", QStringLiteral("a\nsides=2-2")));
    EXPECT_FALSE(o.setChoice("binding", 2));
    // A refused call must leave the object untouched, not half changed.
    EXPECT_EQ(o, Options());
}

TEST(CopierOptions, DamagedTextKeepsTheDefaultsOfWhatCannotBeRead)
{
    struct Case {
        const char* what;
        QByteArray text;
        copier::Sides sides;
        bool collate;
        QString folder;
    };
    using copier::Sides;
    // The damage stays local: a bad line costs its own key and the lines after it still count, as
    // collate=false does after the broken UTF-8. For a repeated key the last readable value wins,
    // so 1-2, 2-1, bad ends as 2-1. The text with the NUL states its length of 32, since a plain C
    // string would end at that byte.
    const Case cases[] = {
        {"empty", "", Sides::OneToOne, true, {}},
        {"keys outside the section", "sides=2-2\n[other]\ncollate=false\n", Sides::OneToOne, true, {}},
        {"unknown keys and a bad value", "[copy]\ncolour=red\nsides=3-3\ncollate=false\n", Sides::OneToOne, false, {}},
        {"spaces, comments and CRLF", "; made by hand\r\n [ copy ] \r\n  sides = 2-2 \r\n#collate=false\r\n",
         Sides::TwoToTwo, true, {}},
        {"the last of a repeated key", "[copy]\nsides=1-2\nsides=2-1\nsides=bad\n", Sides::TwoToOne, true, {}},
        {"a line of bytes that are no UTF-8", "[copy]\nsides=2-2\npdf_folder=/tmp/\xff\xfe\ncollate=false\n",
         Sides::TwoToTwo, false, {}},
        {"a NUL in a line", QByteArray("[copy]\nsides=2\0-2\ncollate=false\n", 32), Sides::OneToOne, false, {}},
        {"no equals sign, an empty key", "[copy]\nsides\n=2-2\npdf_folder=/x\n", Sides::OneToOne, true,
         QStringLiteral("/x")},
        {"an unclosed section", "[copy\nsides=2-2\n", Sides::OneToOne, true, {}},
    };
    for (const Case& c : cases) {
        const Options o = copier::DecodeOptions(c.text);
        EXPECT_EQ(o.sides(), c.sides) << c.what;
        EXPECT_EQ(o.collate(), c.collate) << c.what;
        EXPECT_EQ(o.pdfFolder(), c.folder) << c.what;
    }
}

TEST_F(CopierOptionsFile, HostileFilesGiveTheDefaults)
{
    // The folder has to be there before mkfifo can make the pipe in it.
    QDir().mkpath(folder());
    // A named pipe under the name: the read neither blocks nor takes it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    EXPECT_EQ(copier::LoadOptions(), Options());
    QFile::remove(path());
    // A folder under the name.
    ASSERT_TRUE(QDir().mkdir(path()));
    EXPECT_EQ(copier::LoadOptions(), Options());
    // Saving cannot replace a folder by a file and has to report that.
    EXPECT_FALSE(copier::SaveOptions(Options()));
    QDir().rmdir(path());
    // Random bytes, and a file far beyond the read limit whose cut line is left out.
    QByteArray noise(4096, '\0');
    // A fixed formula instead of a random source gives the same bytes on every run; they take
    // values from 0 to 250, NUL and bytes outside ASCII among them.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) % 251);
    plant(noise);
    EXPECT_EQ(copier::LoadOptions(), Options());
    // The comment line alone is as long as the read limit, so sides=2-2 lies beyond it, while
    // collate=false at the front is within it. The two checks below show that the front counts and
    // the rest does not.
    QByteArray big = "[copy]\ncollate=false\n" + QByteArray(copier::kOptionsReadLimit, '#') + "\nsides=2-2\n";
    plant(big);
    EXPECT_FALSE(copier::LoadOptions().collate());
    EXPECT_EQ(copier::LoadOptions().sides(), copier::Sides::OneToOne);
}

TEST_F(CopierOptionsFile, ALinkIsNeitherReadNorWrittenThrough)
{
    QDir().mkpath(folder());
    const QString outside = config.path() + QStringLiteral("/outside.conf");
    // The target holds a value other than the default, so following the link would show in the
    // loaded options.
    ASSERT_TRUE(WriteAll(outside, "[copy]\nsides=2-2\n"));
    ASSERT_TRUE(QFile::link(outside, path()));
    EXPECT_EQ(copier::LoadOptions(), Options()) << "a link is not followed";
    Options o;
    // Index 1 of collate is false; the default, true, comes first.
    ASSERT_TRUE(o.setChoice("collate", 1));
    ASSERT_TRUE(copier::SaveOptions(o));
    EXPECT_EQ(ReadAll(outside), QByteArray("[copy]\nsides=2-2\n")) << "the link's target stays as it was";
    // Saving puts a regular file in the link's place, and the load below then reads the new value
    // from it.
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_FALSE(copier::LoadOptions().collate());
}

TEST_F(CopierOptionsFile, AFailedWriteKeepsTheEarlierFile)
{
    Options earlier;
    // The earlier file must differ from the defaults: the failed save tries to write defaults, so
    // only then can the last check tell a kept file from an overwritten or lost one.
    ASSERT_TRUE(earlier.setChoice("sides", 2));
    ASSERT_TRUE(copier::SaveOptions(earlier));
    {
        // Sixteen bytes are far fewer than the encoded options need, so the write cannot finish.
        // The inner block ends the life of the limit before the file is loaded again.
        testing_support::FileSizeLimit full(16);  // as a full disk
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(copier::SaveOptions(Options()));
    }
    EXPECT_EQ(copier::LoadOptions(), earlier);
}

}  // namespace

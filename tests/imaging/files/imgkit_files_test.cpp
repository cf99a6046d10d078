// BMP and JPEG files through the ImgKit functions: round trips, bad files, failed saves
// and Japanese names, in a temporary folder.
#include "imaging/imgkit.h"

#include "imaging/files/image_files.h"
#include "imaging/images/image_store.h"
#include "support/files.h"
#include "support/images.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::ImageOf;
using testing_support::Kind;
using testing_support::Random;
using testing_support::ReadAll;

// ASSERT_TRUE leaves only the function it stands in, so after a failed write the calling test is
// marked failed but still runs its next line.
void WriteAll(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(testing_support::WriteAll(path, bytes)); }

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder of its
// own, which QTemporaryDir deletes again when the fixture is destroyed.
class ImgKitFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ImgKitFiles, BmpRoundTripsKeepBitsAndBytes)
{
    QImage mono = testing_support::RandomOneBit(13, 7, 2);
    // Thirteen pixels fill byte 0 and the top five bits of byte 1. 0xF8 keeps those five, so
    // random padding cannot make the comparison with the loaded image differ.
    for (int y = 0; y < mono.height(); ++y) mono.scanLine(y)[1] &= 0xF8;  // the 3 bits past the width are 0 in a file
    const struct {
        QImage image;
        int bits;
        int kind;
    } cases[] = {
        {mono, 1, 0},
        {Random(31, 9, QImage::Format_Grayscale8), 8, 3},
        {Random(29, 11, QImage::Format_RGB888), 24, 5},
    };
    for (const auto& c : cases) {
        const ImgHandle h = imaging::Store(c.image);
        const QString path = Path(QString("round%1.bmp").arg(c.bits));
        ASSERT_EQ(ImgKitBmpFileSave(path, h, "ファイルに保存", "BMPにて保存中", 0), 1);
        const QByteArray bytes = ReadAll(path);
        // The bit depth sits in bytes 28 and 29, so a shorter file must stop the test before the
        // indexing below.
        ASSERT_GE(bytes.size(), 30);
        EXPECT_EQ(bytes.left(2), "BM");
        // The low byte is enough, because 1, 8 and 24 all fit in it.
        EXPECT_EQ(uchar(bytes[28]), c.bits);
        const ImgHandle back = ImgKitFileLoad(path, "保存イメージの読み込み", "");
        ASSERT_NE(back, 0u) << c.bits;
        EXPECT_EQ(Kind(back), c.kind);
        EXPECT_EQ(Bytes(ImageOf(back)), Bytes(c.image)) << c.bits;
        // In a one-bit image the bits are only palette indices: equal bytes with the two colours
        // swapped would be the negative picture, so the palette is compared as well.
        if (c.bits == 1) {
            EXPECT_EQ(ImageOf(back).colorTable(), mono.colorTable());
        }
        // The same bytes come back from Qt's own reader.
        const QImage qt = QImage(path).convertToFormat(c.image.format());
        // Both sides go to RGB32 so that colours are compared and not indices, which depend on the
        // palette order the reader chose.
        EXPECT_EQ(Bytes(qt.convertToFormat(QImage::Format_RGB32)),
                  Bytes(c.image.convertToFormat(QImage::Format_RGB32)));
        ImgKitMemFree(h);
        ImgKitMemFree(back);
    }
}

TEST_F(ImgKitFiles, PaletteFilesLoadAsGreyOrColour)
{
    QImage colour(6, 4, QImage::Format_Indexed8);
    // Red and blue have unequal channels, so this palette cannot be held as grey and must load as
    // kind 5.
    colour.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    colour.fill(0);
    colour.setPixel(3, 2, 1);
    QImage grey(6, 4, QImage::Format_Indexed8);
    // The three entries are greys, but an index is not its level: index 2 means 200. A loader that
    // took the indices for grey levels would return 2 there and fail the pixel check.
    grey.setColorTable({qRgb(0, 0, 0), qRgb(40, 40, 40), qRgb(200, 200, 200)});
    grey.fill(2);
    grey.setPixel(1, 1, 1);
    for (const auto& [image, kind] : {std::pair{colour, 5}, std::pair{grey, 3}}) {
        const QString path = Path(QString("palette%1.bmp").arg(kind));
        // Qt writes these files, so the loader is tested on palettes that did not pass through
        // ImgKit's own save.
        ASSERT_TRUE(QImageWriter(path, "bmp").write(image));
        const ImgHandle h = ImgKitFileLoad(path, "", "");
        ASSERT_NE(h, 0u);
        EXPECT_EQ(Kind(h), kind);
        // pixel() gives the final colour whatever the storage, so an indexed source can be
        // compared with a grey or 24-bit result.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(ImageOf(h).pixel(x, y), image.pixel(x, y));
        ImgKitMemFree(h);
    }
}

TEST_F(ImgKitFiles, JpegQualityAndGreySaving)
{
    QImage photo(200, 150, QImage::Format_RGB888);
    // A smooth ramp, red rising with x and blue with y, survives JPEG with small errors, which the
    // tolerance near the end relies on.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) photo.setPixel(x, y, qRgb(x, 128, y));
    const ImgHandle h = imaging::Store(photo);
    // Saves the stored photo under the given name and returns the file's size. The files stay in
    // the folder, and later checks read them again by name.
    auto sizeAt = [&](int quality, int mono, const QString& name) {
        const QString path = Path(name);
        EXPECT_EQ(ImgKitJpegFileSave(path, h, "ファイルに保存", "JPGにて保存中", quality, mono), 1);
        return ReadAll(path).size();
    };
    const auto low = sizeAt(10, 0, "q10.jpg"), high = sizeAt(95, 0, "q95.jpg");
    EXPECT_LT(low, high);
    // Quality 0 must act as 75, not as the worst quality. This line also writes the two files that
    // the next one compares byte for byte, so the order matters.
    EXPECT_EQ(sizeAt(0, 0, "q0.jpg"), sizeAt(75, 0, "q75.jpg"));
    EXPECT_EQ(ReadAll(Path("q0.jpg")), ReadAll(Path("q75.jpg")));

    sizeAt(75, 1, "grey.jpg");
    QImageReader reader(Path("grey.jpg"));
    // The reader takes this from the file's header. Grayscale8 means the JPEG was saved with one
    // component, not as grey spread over three.
    EXPECT_EQ(reader.imageFormat(), QImage::Format_Grayscale8);
    const ImgHandle grey = ImgKitFileLoad(Path("grey.jpg"), "", "");
    EXPECT_EQ(Kind(grey), 3);
    const ImgHandle colour = ImgKitFileLoad(Path("q95.jpg"), "", "");
    EXPECT_EQ(Kind(colour), 5);
    EXPECT_EQ(ImageOf(colour).size(), photo.size());
    const QRgb p = ImageOf(colour).pixel(100, 75), q = photo.pixel(100, 75);
    // The photo has red 100 and blue 75 at this point, so red may come back as 88 to 112 and blue
    // as 63 to 87. Swapped channels would give red near 75 and fail.
    EXPECT_NEAR(qRed(p), qRed(q), 12);
    EXPECT_NEAR(qBlue(p), qBlue(q), 12);
    for (ImgHandle x : {h, grey, colour}) ImgKitMemFree(x);
}

TEST_F(ImgKitFiles, ContentDecidesTheFormatNotTheName)
{
    const QImage image = Random(20, 10, QImage::Format_RGB888);
    const ImgHandle h = imaging::Store(image);
    ASSERT_EQ(ImgKitBmpFileSave(Path("really_bmp.JPG"), h, "", "", 0), 1);
    ASSERT_EQ(ImgKitJpegFileSave(Path("really_jpeg.BMP"), h, "", "", 90, 0), 1);
    const ImgHandle a = ImgKitFileLoad(Path("really_bmp.JPG"), "", "");
    const ImgHandle b = ImgKitFileLoad(Path("really_jpeg.BMP"), "", "");
    // BMP is lossless, so the pixels must match exactly; the JPEG has changed them slightly, so
    // only its size is compared.
    EXPECT_EQ(Bytes(ImageOf(a)), Bytes(image));
    EXPECT_EQ(ImageOf(b).size(), image.size());
    for (ImgHandle x : {h, a, b}) ImgKitMemFree(x);
}

// Builds the 54 bytes of an uncompressed BMP's headers, 14 for the file and 40 for the image, with
// no checks, so that tests can claim impossible sizes. Callers append the palette and pixels
// themselves.
QByteArray BmpHeader(int32_t w, int32_t h, int bits)
{
    QByteArray b(54, '\0');
    // Writes little-endian: 30000 is 0x7530 and becomes 30 75 00 00. A negative size arrives as
    // its two's complement, so -30000 becomes D0 8A FF FF.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    // The pixels are said to start right after the headers. A caller that inserts a palette has to
    // raise byte 10 to match.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = char(bits);
    return b;
}

TEST_F(ImgKitFiles, BadFilesGiveNoImage)
{
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter(&jpeg, "jpeg").write(Random(64, 64, QImage::Format_RGB888));
    QBuffer bmp;
    bmp.open(QIODevice::WriteOnly);
    QImageWriter(&bmp, "bmp").write(Random(64, 64, QImage::Format_RGB888));
    // A JPEG frame header claiming 60000 × 60000 pixels.
    QByteArray hugeJpeg = jpeg.data();
    // FF C0 starts a baseline frame header: two bytes of marker, two of length, one of precision,
    // then height at +5 and width at +7, both big-endian.
    const qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
    // A marker that was not found gives -1, and the writes below would then land on unrelated
    // bytes near the start.
    ASSERT_GT(sof, 0);
    // 0xEA60 is 60000, written first as the height and then as the width.
    hugeJpeg[sof + 5] = char(0xEA);
    hugeJpeg[sof + 6] = char(0x60);
    hugeJpeg[sof + 7] = char(0xEA);
    hugeJpeg[sof + 8] = char(0x60);

    // A negative height is legal in BMP and means rows stored from the top, so -30000 has to be
    // refused for its size. INT32_MIN has no positive counterpart in 32 bits, so simply negating
    // it would overflow. At 24 bits, 30000 x 30000 needs 2.7 GB, against 4096 bytes present.
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"empty", QByteArray()},
        {"text", QByteArray("これは画像ではありません\n")},
        {"two bytes of BMP", QByteArray("BM")},
        {"truncated JPEG", jpeg.data().left(jpeg.data().size() / 2)},
        {"truncated BMP", bmp.data().left(bmp.data().size() - 100)},
        {"BMP header only", bmp.data().left(54)},
        {"BMP of 30000 x 30000", BmpHeader(30000, 30000, 24) + QByteArray(4096, '\x7f')},
        {"BMP of 30000 x -30000", BmpHeader(30000, -30000, 8) + QByteArray(4096, '\x7f')},
        {"BMP of zero width", BmpHeader(0, 10, 24) + QByteArray(64, '\0')},
        {"BMP of the lowest height", BmpHeader(10, INT32_MIN, 24) + QByteArray(64, '\0')},
        {"BMP of negative width", BmpHeader(-10, 10, 24) + QByteArray(640, '\0')},
        {"BMP of zero height", BmpHeader(10, 0, 24)},
        {"BMP of 7 bits", BmpHeader(4, 4, 7) + QByteArray(64, '\0')},
        {"JPEG of 60000 x 60000", hugeJpeg},
        {"JPEG start only", QByteArray("\xFF\xD8\xFF\xE0", 4)},
    };
    // The same path is rewritten for each case. The .bmp ending does not matter for the JPEG
    // cases, since the content decides the format.
    for (const auto& [name, bytes] : files) {
        const QString path = Path("bad.bmp");
        WriteAll(path, bytes);
        EXPECT_EQ(ImgKitFileLoad(path, "", ""), 0u) << name;
    }
    EXPECT_EQ(ImgKitFileLoad(Path("missing.bmp"), "", ""), 0u);
    // A folder exists as a path but cannot be read as a file, and must give handle 0 like a
    // missing one.
    EXPECT_EQ(ImgKitFileLoad(dir.path(), "", ""), 0u);
    EXPECT_EQ(ImgKitFileLoad("", "", ""), 0u);
}

// A header claiming 8192 x 8192 pixels over a few hundred bytes of data: the decoders
// would pad the missing data out and hand back (and first allocate) the whole page.
TEST_F(ImgKitFiles, SmallFilesClaimingHugeImagesAreRefusedAndCompactOnesStillLoad)
{
    // Run-length 8-bit BMP: a two-colour palette, then the codes.
    const auto rle = [](int32_t w, int32_t h, const QByteArray& codes) {
        QByteArray b = BmpHeader(w, h, 8);
        b[30] = 1;  // BI_RLE8
        b[46] = 2;  // colours used
        // The length is passed explicitly because the bytes contain zeros, which would end a plain
        // C string. The entries are black and white, four bytes each.
        b += QByteArray("\0\0\0\0\xff\xff\xff\0", 8);
        // Taken before the codes are added: 54 + 8 = 62 is where they begin. One byte holds it,
        // and the other three of the offset are already 0.
        b[10] = char(b.size());
        return b + codes;
    };
    const QByteArray endOfBitmap("\0\1", 2);
    // The codes read: four pixels of index 1, end of line, four pixels of index 0, end of line,
    // end of bitmap. That fills a 4 x 2 image completely.
    const QByteArray twoRows = QByteArray("\4\1\0\0\4\0\0\0", 8) + endOfBitmap;
    const auto jpegOf = [](bool progressive) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        writer.write(Random(64, 64, QImage::Format_RGB888));
        return buffer.data();
    };
    const auto claiming8192 = [](QByteArray jpeg, const char* sof) {
        const qsizetype at = jpeg.indexOf(sof);
        // 0x2000 is 8192, for height and then width. Without the marker the JPEG comes back
        // unchanged; it would then load at 64 x 64 and fail its case, which expects a refusal.
        if (at > 0) jpeg.replace(at + 5, 4, QByteArray("\x20\x00\x20\x00", 4));
        return jpeg;
    };
    // The same pictures arithmetic-coded, by libjpeg-turbo's own transcoder.
    const auto arithmetic = [](const QByteArray& jpeg, const QStringList& options) {
        QProcess p;
        p.start(QStringLiteral("jpegtran"), QStringList{QStringLiteral("-arithmetic")} + options);
        p.write(jpeg);
        // Closing the channel tells jpegtran that its input has ended; otherwise it would go on
        // waiting until the timeout.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    // Bytes the decoder reads past where a walk of the markers would stop: stray bytes
    // before a marker, a segment whose length is too short to count itself.
    const auto strayed = [](QByteArray jpeg) { return jpeg.insert(jpeg.indexOf("\xFF\xDB"), QByteArray("\0\0\0", 3)); };
    // Position 2 is just behind the start-of-image marker, ahead of the other segments. A length
    // counts its own two bytes, so 2 is the least valid value and 0 breaks the rule.
    const auto emptySegment = [](QByteArray jpeg) { return jpeg.insert(2, QByteArray("\xFF\xE1\0\0", 4)); };
    const QByteArray baseline = jpegOf(false), progressive = jpegOf(true);
    const QByteArray arithmeticBaseline = arithmetic(baseline, {}),
                     arithmeticProgressive = arithmetic(progressive, {QStringLiteral("-progressive")});
    // These checks prove that the encoders really produced the progressive and arithmetic frame
    // types the cases are named for. They also catch empty output from jpegtran.
    ASSERT_GT(progressive.indexOf("\xFF\xC2"), 0);
    ASSERT_GT(arithmeticBaseline.indexOf("\xFF\xC9"), 0);
    ASSERT_GT(arithmeticProgressive.indexOf("\xFF\xCA"), 0);

    // Intact progressive, arithmetic and stray-byte JPEGs stand beside the ones with false sizes,
    // so a loader that refused these kinds outright would fail too.
    const struct {
        const char* name;
        QByteArray bytes;
        QSize loaded;  // empty: refused
    } cases[] = {
        {"64-byte RLE BMP of 8192 x 8192", rle(8192, 8192, endOfBitmap), QSize()},
        {"RLE BMP of 8192 x 8192 ended by jumps", rle(8192, 8192, QByteArray(32, '\0').replace(0, 4, "\0\2\xff\xff")), QSize()},
        {"RLE BMP of two full rows", rle(4, 2, twoRows), QSize(4, 2)},
        {"baseline JPEG claiming 8192 x 8192", claiming8192(baseline, "\xFF\xC0"), QSize()},
        {"progressive JPEG claiming 8192 x 8192", claiming8192(progressive, "\xFF\xC2"), QSize()},
        {"progressive JPEG", progressive, QSize(64, 64)},
        {"arithmetic JPEG claiming 8192 x 8192", claiming8192(arithmeticBaseline, "\xFF\xC9"), QSize()},
        {"progressive arithmetic JPEG claiming 8192 x 8192", claiming8192(arithmeticProgressive, "\xFF\xCA"), QSize()},
        {"arithmetic JPEG", arithmeticBaseline, QSize(64, 64)},
        {"progressive arithmetic JPEG", arithmeticProgressive, QSize(64, 64)},
        {"JPEG claiming 8192 x 8192 behind stray bytes", strayed(claiming8192(baseline, "\xFF\xC0")), QSize()},
        {"JPEG claiming 8192 x 8192 behind an empty segment", emptySegment(claiming8192(baseline, "\xFF\xC0")),
         QSize()},
        {"JPEG with stray bytes", strayed(baseline), QSize(64, 64)},
        // 150 bytes claiming 25616 x 31088 in colour (2.4 GB) behind an APP0 of length 0.
        {"arithmetic JPEG claiming 25616 x 31088 behind an empty segment",
         QByteArray::fromBase64("/9j/4AAA/9sAQwAQCwwODAoQDg0OEhEQExgYKBrjFhYYMSMlHSg6Mz08OTM4N0BIXE5ARFdFNzhQbVFXX2JnaGc+"
                                "TXF5cGR4XGVn/8oAEQh5cGQQAwEiAAIRAQMRAf/MAAYAEAEQ///aAAgBAQAGPwIw2Nna4uMvof/Z"),
         QSize()},
    };
    for (const auto& c : cases) {
        const QString path = Path("claim.bmp");
        WriteAll(path, c.bytes);
        const ImgHandle h = ImgKitFileLoad(path, "", "");
        const QImage image = ImageOf(h);
        // A null QImage reports 0 x 0 while a default QSize is -1 x -1, so a refused load is
        // mapped to QSize() before the comparison.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.loaded) << c.name;
        ImgKitMemFree(h);
    }
}

// A one-bit file whose palette lists more than two colours: a pixel reaches only the
// first two, which the load keeps and a save writes back as they were.
TEST_F(ImgKitFiles, AOneBitFileWithALongerPaletteLoadsAndSavesTheSame)
{
    QByteArray file = BmpHeader(8, 2, 1);
    file[46] = 3;
    // Black, black, white: three entries of four bytes, which moves the pixel data to 54 + 12 =
    // 66.
    file += QByteArray("\0\0\0\0" "\0\0\0\0" "\xff\xff\xff\0", 12);
    file[10] = char(file.size());
    // Each row is padded to four bytes. The bit patterns F0 and 0F differ although both colours
    // are black.
    file += QByteArray("\xF0\0\0\0" "\x0F\0\0\0", 8);
    WriteAll(Path("three.bmp"), file);
    const ImgHandle h = ImgKitFileLoad(Path("three.bmp"), "", "");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Kind(h), 0);
    const QList<QRgb> blackBlack{qRgb(0, 0, 0), qRgb(0, 0, 0)};
    EXPECT_EQ(ImageOf(h).colorTable(), blackBlack);
    ASSERT_EQ(ImgKitBmpFileSave(Path("again.bmp"), h, "", "", 0), 1);
    const ImgHandle back = ImgKitFileLoad(Path("again.bmp"), "", "");
    EXPECT_EQ(ImageOf(back).colorTable(), blackBlack);
    // The picture is black all over, so comparing colours would prove nothing; only the stored
    // bits show whether the pixels survived.
    EXPECT_EQ(Bytes(ImageOf(back)), Bytes(ImageOf(h)));
    // The saved palette follows the 54 header bytes, and its first two entries are both black,
    // four zero bytes each.
    EXPECT_EQ(ReadAll(Path("again.bmp")).mid(54, 8), QByteArray(8, '\0'));
    ImgKitMemFree(h);
    ImgKitMemFree(back);
}

TEST_F(ImgKitFiles, AFailedSaveKeepsTheEarlierFile)
{
    const QString path = Path("keep.bmp");
    WriteAll(path, "earlier contents");
    // As a BMP this takes 300 x 300 x 3 = 270,000 bytes plus headers, far above the 65,536 allowed
    // below. Random pixels compress badly, which keeps the JPEG large too.
    const ImgHandle h = imaging::Store(Random(300, 300, QImage::Format_RGB888));

    EXPECT_EQ(ImgKitBmpFileSave(Path("no such folder/a.bmp"), h, "", "", 0), 0);
    EXPECT_EQ(ImgKitJpegFileSave(Path("no such folder/a.jpg"), h, "", "", 75, 0), 0);
    // A save must not create the folder it was asked to write into.
    EXPECT_FALSE(QDir(Path("no such folder")).exists());

    // A write that fails halfway: the file size limit stops the temporary file at 64 KiB.
    int bmp = -1, jpeg = -1;
    {
        // The limit lasts only for this block. The results are kept in variables outside it, so
        // the checks and the reading of the folder run after it has been lifted.
        const testing_support::FileSizeLimit limit(64 << 10);
        ASSERT_TRUE(limit.active());
        bmp = ImgKitBmpFileSave(path, h, "", "", 0);
        jpeg = ImgKitJpegFileSave(path, h, "", "", 100, 0);
    }
    EXPECT_EQ(bmp, 0);
    EXPECT_EQ(jpeg, 0);
    EXPECT_EQ(ReadAll(path), "earlier contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.bmp"});  // no temporary left
    ImgKitMemFree(h);
}

TEST_F(ImgKitFiles, AFolderThatRefusesWritesKeepsTheEarlierFile)
{
    QDir(dir.path()).mkdir("ro");
    const QString roPath = Path("ro/keep.bmp");
    WriteAll(roPath, "earlier contents");
    // Without write permission no file can be created in the folder, while those already there can
    // still be opened and read.
    QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not bind every user, so the folder is tried out first. If the probe was
    // created after all, the next line removes it.
    const bool refuses = !QFile(Path("ro/probe")).open(QIODevice::WriteOnly);
    QFile::remove(Path("ro/probe"));
    if (!refuses) {
        // GTEST_SKIP returns at once, so write permission has to come back before it, or the
        // temporary folder's clean-up could be unable to delete the contents.
        QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root writes into a read-only folder all the same; the temporary file that cannot
        // be made is covered by the missing folder, the cut write by the file-size limit.
        GTEST_SKIP() << "a read-only folder accepts writes for this user (root)";
    }
    const ImgHandle h = imaging::Store(Random(300, 300, QImage::Format_RGB888));
    // The earlier file itself was left writable, so a result of 0 shows that the save depends on
    // making a new file in the folder and does not overwrite in place.
    EXPECT_EQ(ImgKitBmpFileSave(roPath, h, "", "", 0), 0);
    EXPECT_EQ(ImgKitJpegFileSave(roPath, h, "", "", 75, 0), 0);
    EXPECT_EQ(ReadAll(roPath), "earlier contents");
    QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ImgKitMemFree(h);
}

TEST_F(ImgKitFiles, JapaneseNames)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("画像フォルダ"));
    const QImage image = Random(16, 16, QImage::Format_Grayscale8);
    const ImgHandle h = imaging::Store(image);
    // The names mix kanji, full-width and half-width katakana, with the ending once in capitals,
    // so a lossy conversion of the path would show.
    for (const QString& name : {QString("画像フォルダ/ミラボｲﾒｰｼﾞ.BMP"), QString("画像フォルダ/写真.jpg")}) {
        const bool jpeg = name.endsWith(".jpg");
        const int saved = jpeg ? ImgKitJpegFileSave(Path(name), h, "", "", 90, 1) : ImgKitBmpFileSave(Path(name), h, "", "", 0);
        ASSERT_EQ(saved, 1) << name.toStdString();
        // Asking Qt for the exact name catches a save that reports success but wrote under a
        // garbled one.
        EXPECT_TRUE(QFile::exists(Path(name)));
        const ImgHandle back = ImgKitFileLoad(Path(name), "", "");
        ASSERT_NE(back, 0u);
        EXPECT_EQ(ImageOf(back).size(), image.size());
        if (!jpeg) {
            EXPECT_EQ(Bytes(ImageOf(back)), Bytes(image));
        }
        ImgKitMemFree(back);
    }
    ImgKitMemFree(h);
}

}  // namespace

// A damaged JPEG whose data ends before the image (an arithmetic-coded 16 × 520 grey frame
// with a few bytes of scan): the decoder warns and leaves rows unwritten; those rows are
// white paper every time, not what the memory held before.
TEST(JpegDecoding, RowsTheDataNeverReachedAreTheSameEveryTime)
{
    const QByteArray damaged = QByteArray::fromBase64(
        "/9j/4AAQSkZJRv///////////////////wD///////////////////8ADA4MChAODQ7q7q6ooJ2Yl2c+TXF5cGR4XGVnY//JAAsIAggAEAEB"
        "EQD/zAAGABAQBf/aAAgBAQAAPwD7ODpfTQK2RwIGJewGJCWNGrzA+GQI274ULq4YewP/2Q==");
    QImage first;
    // The passes differ only in the byte left behind in freed memory, black, a middle value and
    // white, so rows that were never written would be likely to differ between them.
    for (const char stale : {'\x00', '\x5a', '\xff'}) {
        // Memory of the image's size, written and given back, as an earlier image leaves it.
        { std::vector<char> earlier(16 * 520, stale); asm volatile("" : : "r"(earlier.data()) : "memory"); }
        const QImage image = imaging::DecodeImage(damaged);
        ASSERT_FALSE(image.isNull());
        // The first pass only sets the reference and compares it with itself; the second and third
        // do the real checking.
        if (first.isNull()) first = image;
        EXPECT_EQ(image, first) << int(stale);
    }
    // The reference comes from the pass that left zeros behind, so white in the last row must have
    // been put there and not inherited from old memory.
    EXPECT_EQ(first.pixel(0, first.height() - 1), qRgb(255, 255, 255));
}

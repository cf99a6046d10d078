/*
 * Converts text to and from CP932 bytes, both ways through one iconv loop that replaces what it
 * cannot convert and carries on. The two public functions differ in the encodings, the skip unit
 * and the replacement they hand it. No state outlives a call.
 */
#include "logic/cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace app {

namespace {

// One conversion through glibc's iconv. On a sequence the target cannot hold (or the
// source does not form) the input skips one unit and the replacement is written.
QByteArray convert(const char* to, const char* from, const QByteArray& in, int unit,
                   const QByteArray& replacement)
{
    iconv_t cd = iconv_open(to, from);
    // A converter that cannot be opened gives the same empty result as empty input.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out;
    std::vector<char> buf(4096);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - dstLeft));
        // E2BIG only means the 4096-byte buffer is full: src has advanced, so the next round
        // continues from there.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            const size_t skip = std::min<size_t>(static_cast<size_t>(unit), srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

QByteArray ToCp932(const QString& text)
{
    // Four bytes a character match the skip unit, so U+1F600 (00 F6 01 00) becomes one "?", not
    // two.
    QByteArray utf32;
    const auto ucs4 = text.toUcs4();
    utf32.resize(ucs4.size() * 4);
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const char32_t c = ucs4[i];
        utf32[i * 4 + 0] = static_cast<char>(c & 0xff);
        utf32[i * 4 + 1] = static_cast<char>((c >> 8) & 0xff);
        utf32[i * 4 + 2] = static_cast<char>((c >> 16) & 0xff);
        utf32[i * 4 + 3] = static_cast<char>((c >> 24) & 0xff);
    }
    return convert("CP932", "UTF-32LE", utf32, 4, QByteArrayLiteral("?"));
}

QString FromCp932(const QByteArray& bytes)
{
    // Skipping one byte lets the byte after a bad lead byte be tried afresh.
    return QString::fromUtf8(convert("UTF-8", "CP932", bytes, 1, QByteArrayLiteral("\xEF\xBF\xBD")));
}

}  // namespace app

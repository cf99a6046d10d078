#include "logic/info_file.h"

#include "imaging/imgkit.h"
#include "logic/convert.h"
#include "logic/cp932.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <cmath>

namespace image_info {

namespace {

const char kTrailer[] = "/  <-ここの値は変更しないで下さい.";

// A size field in single precision; false when it is no size of a page: not finite, not
// positive, or beyond the largest sane page (an edited or damaged file, which would
// otherwise size the image window and the print from it).
bool ToInches(double value, float& out)
{
    if (!std::isfinite(value) || !(value > 0) || value > kMaxPageInch) return false;
    out = static_cast<float>(value);
    return out > 0;
}

// Each side of the area holds the image's pixels at the finest resolution of a scan (a
// pixel of rounding allowed). An image whose size is not known is not judged.
bool HoldsThePixels(const ReadArea& area, ImgHandle image)
{
    ImageInfo info{};
    if (!ImgKitImageInfo(image, &info)) return true;
    const auto holds = [](float inches, int32_t pixels) {
        return static_cast<double>(inches) * kFinestDpi + 1 >= static_cast<double>(pixels);
    };
    return holds(area.widthInch, info.Width) && holds(area.heightInch, info.Height);
}

}  // namespace

QString InfoFileName(const QString& imageName)
{
    const qsizetype slash = imageName.lastIndexOf(QLatin1Char('/'));
    const qsizetype nameStart = slash + 1;
    qsizetype end = imageName.size();
    // Three characters, not three UTF-16 units: a character outside the basic plane is
    // cut whole.
    for (int n = 0; n < 3 && end > nameStart; ++n) {
        --end;
        if (end > nameStart && imageName[end].isLowSurrogate() && imageName[end - 1].isHighSurrogate())
            --end;
    }
    return imageName.left(end) + QStringLiteral("cpi");
}

QString CutTwoDecimals(float value)
{
    const QString text = app::FloatToStr(static_cast<long double>(value));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text : text.left(point + 3);
}

QByteArray InfoFileBytes(int32_t readSizeMode, float readWidthInch, float readHeightInch)
{
    const QString line = app::IntToStr(readSizeMode) + QLatin1Char('/') + CutTwoDecimals(readWidthInch) +
                         QLatin1Char('/') + CutTwoDecimals(readHeightInch) + QString::fromUtf8(kTrailer);
    return app::ToCp932(line);
}

bool ParseInfoBytes(const QByteArray& bytes, ReadArea& area)
{
    QByteArray field;
    int stored = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), kReadLimit);
    try {
        for (qsizetype i = 0; i < n && stored < 3; ++i) {
            const char c = bytes[i];
            if (c != '/') {
                if (field.size() == kMaxFieldLength) return false;
                field.append(c);
                continue;
            }
            if (field.isEmpty()) return false;
            const QString text = QString::fromLatin1(field);
            switch (stored) {
            case 0: area.mode = app::StrToInt(text); break;
            case 1: if (!ToInches(app::StrToFloat(text), area.widthInch)) return false; break;
            case 2: if (!ToInches(app::StrToFloat(text), area.heightInch)) return false; break;
            }
            ++stored;
            field.clear();
        }
    } catch (const app::ConvertError&) {
        return false;
    }
    return true;
}

bool WriteInfoFile(const QString& imageName, const app::CopyState& state)
{
    const QByteArray bytes = InfoFileBytes(state.ReadSizeMode, state.ReadWidthInch, state.ReadHeightInch);
    const QString name = InfoFileName(imageName);
    if (platform::WriteFileAtomically(name, bytes)) return true;
    // An earlier info file of that name belongs to another image: left there, it would
    // give the new image the other one's size at the next load.
    platform::RemoveStaleFile(name);
    return false;
}

bool ReadInfoFile(const QString& imageName, app::CopyState& state)
{
    QByteArray bytes;
    bool ok = platform::ReadRegularFile(InfoFileName(imageName), kReadLimit, bytes);
    if (ok) {
        ReadArea area{state.ReadSizeMode, state.ReadWidthInch, state.ReadHeightInch};
        ok = ParseInfoBytes(bytes, area) && HoldsThePixels(area, state.ScanImage);
        state.ReadSizeMode = area.mode;
        state.ReadWidthInch = area.widthInch;
        state.ReadHeightInch = area.heightInch;
    }
    return ok;
}

void AreaFromImage(app::CopyState& state)
{
    state.ReadSizeMode = app::kReadFree;
    ImgKitImageInfo(state.ScanImage, &state.ImageInfo);
    state.ReadHeightInch = 10.0f;
    // An image without height has no proportions; it is taken as zero wide.
    state.ReadWidthInch =
        state.ImageInfo.Height > 0
            ? static_cast<float>(static_cast<long double>(state.ImageInfo.Width) / state.ImageInfo.Height * 10.0)
            : 0.0f;
}

}  // namespace image_info

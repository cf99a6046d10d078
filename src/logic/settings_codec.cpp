/*
 * Converts between the settings file's bytes and its field texts, and prepares texts and real
 * numbers for storage.
 */
#include "logic/settings_codec.h"

#include "logic/convert.h"
#include "logic/cp932.h"

#include <cstdio>
#include <cstdlib>

namespace app {

const char* const kSettingsTrailer = "  <-ここの値は変更しないで下さい.";
const char* const kSettingsFileName = "ミラボ.ini";

std::vector<QByteArray> SplitSettingsFields(const QByteArray& fileBytes)
{
    std::vector<QByteArray> fields;
    const QByteArray head = fileBytes.left(kSettingsReadLimit);
    QByteArray acc;
    // Raw bytes can be split before decoding, because the second byte of a CP932 character is
    // never 0x2F, the code of "/".
    for (const char c : head) {
        if (c != '/') {
            acc.append(c);
            continue;
        }
        fields.push_back(acc);
        acc.clear();
        if (static_cast<int>(fields.size()) == kSettingsFields) break;
    }
    return fields;
}

QByteArray ComposeSettings(const std::array<QString, kSettingsFields>& fields)
{
    QString text;
    for (const QString& f : fields) text += f + QLatin1Char('/');
    text += QString::fromUtf8(kSettingsTrailer);
    return ToCp932(text);
}

QString SettingsText(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('/'));
    return t;
}

QString SettingsReal(double value)
{
    const QString shortest = FloatToStr(value);
    // 0.1 reads back exactly and stays short; 1.0/3 as 0.333333333333333 does not, so it is
    // written with 17 digits.
    if (std::strtod(shortest.toLatin1().constData(), nullptr) == value) return shortest;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return QString::fromLatin1(buf);
}

}  // namespace app

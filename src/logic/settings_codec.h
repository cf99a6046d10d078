// The settings file "ミラボ.ini": one line of 24 fields, each closed by "/", and a
// warning trailer for people who open the file. Bytes are CP932, with no line break.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace app {

inline constexpr int kSettingsFields = 24;
inline constexpr int kSettingsReadLimit = 255;  // only the first 255 bytes are read
extern const char* const kSettingsTrailer;       // UTF-8
extern const char* const kSettingsFileName;      // UTF-8, "ミラボ.ini"

// The fields closed by "/" within the first 255 bytes, at most 24, as CP932 bytes.
// An empty field is empty text. Bytes after the last "/" (an unfinished field) are dropped.
std::vector<QByteArray> SplitSettingsFields(const QByteArray& fileBytes);

// The whole file: the 24 field texts, each followed by "/", then the trailer, in CP932.
QByteArray ComposeSettings(const std::array<QString, kSettingsFields>& fields);

// A text saved into a field of its own: any "/" is left out, so that it cannot split
// the field on the next start.
QString SettingsText(const QString& text);

// A real number for the file: the shortest form of up to 15 digits when that reads back
// to the same value, else enough digits to read back exactly.
QString SettingsReal(double value);

}  // namespace app

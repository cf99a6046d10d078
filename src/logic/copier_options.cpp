/*
 * Reads, holds and writes the copier's options, all driven by the table in Keys(). LoadOptions
 * reads a bounded piece of the file, and DecodeOptions passes each "key=value" line of the section
 * to Options::set. That method checks every value against the table, whether it comes from the
 * file or from other code, so an Options holds only values its keys allow. EncodeOptions walks the
 * same table, and its quoting must stay the reverse of Unquote.
 */
#include "logic/copier_options.h"

#include "imaging/layer_config.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace copier {

namespace {

const char* const kSection = "copy";

// Free text may hold anything but control characters: a line break would end the line
// and make the rest of the value a line of its own.
bool IsCleanText(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The comparison is exact, so "True" is refused where "true" is allowed.
bool Allowed(const Key& key, const QString& value)
{
    if (key.values.empty()) return IsCleanText(value);
    return std::any_of(key.values.begin(), key.values.end(), [&](const char* v) { return value == QLatin1String(v); });
}

// A line's bytes as text, or nothing when they are not UTF-8 or hold a NUL.
bool LineText(const QByteArray& bytes, QString& text)
{
    // A NUL is valid UTF-8, so the round trip below would let it through.
    if (bytes.contains('\0')) return false;
    text = QString::fromUtf8(bytes);
    return text.toUtf8() == bytes;  // a byte that is no UTF-8 became U+FFFD
}

// A value written in double quotes, as QSettings writes text with outer spaces or
// special characters: the quotes go and "\\" and "\"" stand for themselves.
QString Unquote(const QString& value)
{
    // The size test is for a lone quote, which both begins and ends its value.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"'))) return value;
    QString out;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash right before the closing quote has nothing to escape and stays: "a\" gives
        // a\, while "a\"b" gives a"b.
        if (value[i] == QLatin1Char('\\') && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

QString Quoted(const QString& value)
{
    // Outer spaces would be lost to the reader's trimming, and a value such as "a" would lose its
    // own quotes, so it is written "\"a\"". A backslash or an inner quote alone needs no quoting,
    // as Unquote leaves an unquoted value untouched.
    const bool plain = value.trimmed() == value && !value.startsWith(QLatin1Char('"')) &&
                       !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('#'));
    if (plain) return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

}  // namespace

const std::vector<Key>& Keys()
{
    // The order within a row matters: choice() returns the position and the accessors cast it to
    // their enums, so "2-2" in third place is Sides::TwoToTwo. A new value must be added to the
    // enum at the same position.
    static const std::vector<Key> keys = {
        {"sides", {"1-1", "1-2", "2-2", "2-1"}},
        {"binding", {"long", "short"}},
        {"collate", {"true", "false"}},
        {"skip_blank", {"false", "true"}},
        {"destination", {"printer", "pdf", "both"}},
        {"pdf_folder", {}},
        {"combine", {"1", "2", "4"}},
        {"combine_order", {"rows", "columns"}},
        {"combine_border", {"false", "true"}},
        {"idcard", {"false", "true"}},
        {"idcard_left", {}},  // millimetres; empty for 0
        {"idcard_top", {}},
        {"original", {"text", "photo", "mixed"}},
        {"background", {"0", "1", "2", "3"}},
    };
    return keys;
}

const Key* FindKey(std::string_view name)
{
    for (const Key& key : Keys())
        if (name == key.name) return &key;
    return nullptr;
}

// Every key gets an entry, so two Options compare equal exactly when all their values do.
Options::Options()
{
    for (const Key& key : Keys())
        values_[key.name] = key.values.empty() ? QString() : QString::fromLatin1(key.values.front());
}

QString Options::value(std::string_view key) const
{
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
}

bool Options::set(std::string_view name, const QString& value)
{
    const Key* key = FindKey(name);
    if (!key || !Allowed(*key, value)) return false;
    values_[key->name] = value;
    return true;
}

// An unknown key and a free-text key also give 0, so the result does not tell whether the key
// exists.
int Options::choice(std::string_view name) const
{
    const Key* key = FindKey(name);
    if (!key) return 0;
    const QString v = value(name);
    for (size_t i = 0; i < key->values.size(); ++i)
        if (v == QLatin1String(key->values[i])) return int(i);
    return 0;
}

bool Options::setChoice(std::string_view name, int index)
{
    const Key* key = FindKey(name);
    // A free-text key has no listed values, so every index is refused for it.
    if (!key || index < 0 || size_t(index) >= key->values.size()) return false;
    return set(name, QString::fromLatin1(key->values[size_t(index)]));
}

Options DecodeOptions(const QByteArray& bytes)
{
    Options options;
    bool inSection = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        QString line;
        if (!LineText(raw, line)) continue;
        // This also removes the "\r" of Windows line ends, with which no value would be accepted.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Another section's header stops the reading, and a later [copy] resumes it.
            inSection = line.mid(1, line.size() - 2).trimmed() == QLatin1String(kSection);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first "=" divides the line, so a folder name may hold more of them. A line without
        // one (-1) or without a name (0) is skipped.
        if (!inSection || eq <= 0) continue;
        const QByteArray name = line.left(eq).trimmed().toUtf8();
        // The result of set is not needed: a refused value changes nothing, so "collate=maybe"
        // after "collate=false" leaves false.
        options.set(std::string_view(name.constData(), size_t(name.size())), Unquote(line.mid(eq + 1).trimmed()));
    }
    return options;
}

QByteArray EncodeOptions(const Options& options)
{
    QString text = QStringLiteral("[%1]\n").arg(QLatin1String(kSection));
    for (const Key& key : Keys())
        text += QLatin1String(key.name) + QLatin1Char('=') + Quoted(options.value(key.name)) + QLatin1Char('\n');
    return text.toUtf8();
}

QString OptionsPath() { return imaging::LayerConfigPath(QStringLiteral("copier.conf")); }

Options LoadOptions()
{
    const QString path = OptionsPath();
    if (QFileInfo(path).isSymLink()) return Options();
    QByteArray bytes;
    if (!platform::ReadRegularFile(path, kOptionsReadLimit, bytes)) return Options();
    // A full buffer may end inside a line, and a folder path cut short would still pass as free
    // text. With no line break at all, lastIndexOf gives -1 and nothing is left, which means the
    // defaults.
    if (bytes.size() == kOptionsReadLimit) bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return DecodeOptions(bytes);
}

bool SaveOptions(const Options& options)
{
    const QString path = OptionsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::WriteFileAtomically(path, EncodeOptions(options));
}

QPointF Options::idCardOffsetMm() const
{
    const auto mm = [this](std::string_view key) {
        bool ok = false;
        const double v = value(key).trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? std::clamp(v, 0.0, kIdCardOffsetMaxMm) : 0.0;
    };
    return QPointF(mm("idcard_left"), mm("idcard_top"));
}

}  // namespace copier

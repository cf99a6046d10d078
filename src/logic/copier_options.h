// The copier's choices (two-sided copies, sorted sets, blank pages, where a copy goes),
// kept in mirabo/copier.conf in the user's configuration folder, section [copy], one
// "key=value" line each, so that a user or an administrator can set them by hand.
//
// Every key is a row of one table: its name and either the values it may take (the
// default first) or free text. A new choice is a new row and, for the code that uses
// it, an accessor; the reader, the writer and the dialog's round trip need nothing else.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace copier {

struct Key {
    const char* name;
    std::vector<const char*> values;  // allowed values, the default first; empty: free text
};

// The keys of [copy] in the order they are written.
const std::vector<Key>& Keys();
const Key* FindKey(std::string_view name);

enum class Sides { OneToOne, OneToTwo, TwoToTwo, TwoToOne };  // "1-1", "1-2", "2-2", "2-1"
enum class Binding { Long, Short };
enum class Destination { Printer, Pdf, Both };
enum class Original { Text, Photo, Mixed };  // 原稿の種類 of black-and-white copies

// How far the ID card's scan area may be moved from the bed's corner.
inline constexpr double kIdCardOffsetMaxMm = 300;

// One value for every key; a new Options holds the defaults, with which a copy is made
// exactly as it is without the file.
class Options {
public:
    Options();

    QString value(std::string_view key) const;
    // Sets a key to an allowed value (free text: without control characters); false,
    // and nothing changed, for an unknown key or a value it does not take.
    bool set(std::string_view key, const QString& value);
    // The position of the key's value among its allowed values (0 the default).
    int choice(std::string_view key) const;
    bool setChoice(std::string_view key, int index);

    Sides sides() const { return Sides(choice("sides")); }
    Binding binding() const { return Binding(choice("binding")); }
    bool collate() const { return choice("collate") == 0; }
    bool skipBlank() const { return choice("skip_blank") == 1; }
    Destination destination() const { return Destination(choice("destination")); }
    QString pdfFolder() const { return value("pdf_folder"); }

    // Two-sided originals ("2-2", "2-1") and two-sided prints ("1-2", "2-2").
    bool twoSidedOriginals() const { return sides() == Sides::TwoToTwo || sides() == Sides::TwoToOne; }
    bool twoSidedPrints() const { return sides() == Sides::OneToTwo || sides() == Sides::TwoToTwo; }
    bool toPrinter() const { return destination() != Destination::Pdf; }
    bool toPdf() const { return destination() != Destination::Printer; }

    // 集約 (1, 2 or 4 originals a sheet), its order and borders; the ID-card copy and where
    // its area lies on the bed (millimetres from the corner; a text that is no number is 0);
    // the tone of black-and-white copies; background removal (0 none … 3 強).
    int combine() const { return choice("combine") == 0 ? 1 : choice("combine") == 1 ? 2 : 4; }
    bool combineColumns() const { return choice("combine_order") == 1; }
    bool combineBorder() const { return choice("combine_border") == 1; }
    bool idCard() const { return choice("idcard") == 1; }
    QPointF idCardOffsetMm() const;
    Original original() const { return Original(choice("original")); }
    int background() const { return choice("background"); }

    bool operator==(const Options&) const = default;

private:
    std::map<std::string, QString, std::less<>> values_;
};

// The file's text. Reading is forgiving: whatever cannot be read (a line of bytes that are
// not UTF-8 text, a key of another section or none known, a value the key does not take)
// keeps its default, and the rest is taken; of a key given twice the last value counts.
Options DecodeOptions(const QByteArray& bytes);
QByteArray EncodeOptions(const Options& options);

// No more of the file is read than this; a line cut at the limit is left out.
inline constexpr int kOptionsReadLimit = 64 * 1024;

// The file: "copier.conf" beside the layer's scanner.conf and printer.conf. A file that
// is missing, unreadable, no regular file or a link gives the defaults; it is written in
// one step and never through a link (a link there is replaced).
QString OptionsPath();
Options LoadOptions();
bool SaveOptions(const Options& options);

}  // namespace copier

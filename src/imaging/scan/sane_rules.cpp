// The rules behind a scan, as pure functions: the mode, resolution, device and source to
// ask for among those offered.
#include "imaging/scan/sane_scanner.h"

#include <algorithm>
#include <cmath>
#include <sane/saneopts.h>

namespace imaging::sane {

namespace {

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

// Returns the name in the device's own spelling, as that is what gets sent back to it, or an empty
// string when nothing fits; prepare then tries another mode.
QString ChooseModeName(const QStringList& offered, Mode mode)
{
    // The names drivers give their modes, best first.
    static const char* const kLineArt[] = {
        SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Black & White", "Black and White", "BW", "Mono", "Monochrome", "1bit"};
    static const char* const kGray[] = {
        SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Grayscale", "Greyscale", "True Gray", "8bit Gray", "Gray8", "256 Gray"};
    static const char* const kColor[] = {SANE_VALUE_SCAN_MODE_COLOR,
                                         "Colour",
                                         "24bit Color",
                                         "24bit Color[Fast]",
                                         "Color24",
                                         "RGB",
                                         "Color8",
                                         "True Color"};
    auto pick = [&](auto& table) -> QString {
        // The table is the outer loop, so its order decides and not the device's: {"Mono",
        // "Binary"} offered for line art gives "Binary".
        for (const char* name : table)
            for (const QString& o : offered)
                if (sameName(o, name)) return o;
        return {};
    };
    switch (mode) {
    case Mode::LineArt: return pick(kLineArt);
    case Mode::Gray: {
        QString s = pick(kGray);
        if (!s.isEmpty()) return s;
        for (const QString& o : offered) {
            const QString l = o.toLower();
            // Names outside the table are judged by their words. Diffusion marks a dithered black
            // and white mode despite the word gray, and names with 16 are passed over as deeper
            // than 8 bits.
            if ((l.contains(u"gray") || l.contains(u"grey")) && !l.contains(u"diffusion") && !l.contains(u"16"))
                return o;
        }
        return {};
    }
    case Mode::Color: {
        QString s = pick(kColor);
        if (!s.isEmpty()) return s;
        for (const QString& o : offered) {
            const QString l = o.toLower();
            // Colour names with 48 are left out for the same reason as 16 among the greys: 16 bits
            // for each of three channels.
            if ((l.contains(u"color") || l.contains(u"colour")) && !l.contains(u"48")) return o;
        }
        return {};
    }
    }
    return {};
}

double SnapToRange(double dpi, double min, double max, double quant)
{
    // std::clamp needs its bounds in order, so a reversed range is turned round first.
    if (max < min) std::swap(min, max);
    double v = std::clamp(dpi, min, max);
    if (quant > 0) {
        // Steps are counted from min, not from zero. With min 75 and quant 50, 310 gives floor(4.7
        // + 0.5) = 5 steps, so 325. A quant of 0 means no steps, and the value is only clamped.
        v = min + std::floor((v - min) / quant + 0.5) * quant;
        // Rounding up can pass max when the range isn't a whole number of steps: 300 in 75 to 300
        // by 50 becomes 325, then 275. One step back is enough, as rounding adds at most half a
        // step.
        if (v > max) v -= quant;
    }
    return v;
}

// Returns 0 when the list is empty or holds no positive value, which the caller must tell from a
// real choice.
double SnapToList(double dpi, const std::vector<double>& offered)
{
    double best = 0;
    double bestDist = INFINITY;
    for (double v : offered) {
        if (!(v > 0)) continue;
        const double d = std::fabs(v - dpi);
        // On a tie the higher value wins, whatever the order of the list: 250 between 200 and 300
        // gives 300.
        if (d < bestDist || (d == bestDist && v > best)) {
            best = v;
            bestDist = d;
        }
    }
    return best;
}

// Tries the exact name, then vendor and model, then falls back to the first device. The flag is
// true when the device is the one asked for, or when none was asked for in particular.
DeviceChoice ChooseDevice(const std::vector<DeviceInfo>& devices, const QString& name, const QString& vendor,
                          const QString& model)
{
    if (devices.empty()) return {};
    if (!name.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name) return {int(i), true};
    // A device's name can change, as when it holds a USB bus address, so the same make and model
    // still counts as a match. Both must be equal, even if one is empty.
    if (!vendor.isEmpty() || !model.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].vendor == vendor && devices[i].model == model) return {int(i), true};
    return {0, name.isEmpty() && vendor.isEmpty() && model.isEmpty()};
}

// The source names drivers give, compared without regard to case. A name not in the table
// is judged by its words. "ADF Back" and "ADF Rear" read only the backs of the sheets in the
// drivers that offer them beside "ADF Front" and "ADF Duplex": no source of ours.
namespace {

// An empty source marks a name that is known and refused, which ends the lookup before the words
// are judged.
struct NamedSource {
    const char* name;
    std::optional<Source> source;
};
constexpr NamedSource kSourceNames[] = {
    {"ADF Duplex", Source::FeederDuplex},
    {"Duplex", Source::FeederDuplex},
    {"ADF Duplex Front", Source::FeederDuplex},
    {"Duplex ADF", Source::FeederDuplex},
    {"Duplex Feeder", Source::FeederDuplex},
    {"ADF (Duplex)", Source::FeederDuplex},
    {"Automatic Document Feeder (duplex)", Source::FeederDuplex},
    {"Automatic Document Feeder Duplex", Source::FeederDuplex},
    {"Document Feeder Duplex", Source::FeederDuplex},
    {"Two-sided", Source::FeederDuplex},
    {"Both Sides", Source::FeederDuplex},
    {"ADF Back", std::nullopt},
    {"ADF Rear", std::nullopt},
    {"ADF Front", Source::Feeder},
    {"ADF", Source::Feeder},
    {"Automatic Document Feeder", Source::Feeder},
    {"Document Feeder", Source::Feeder},
    {"Flatbed", Source::Flatbed},
    {"Document Table", Source::Flatbed},
    {"Normal", Source::Flatbed},
};

}  // namespace

std::optional<Source> ClassifySource(const QString& name)
{
    // Outer blanks are cut and inner runs made one, so " ADF   Duplex" still meets its table
    // entry.
    const QString trimmed = name.simplified();
    for (const NamedSource& n : kSourceNames)
        if (trimmed.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) return n.source;
    const QString l = trimmed.toLower();
    // The order of these tests matters: a duplex name often holds "adf" or "feeder" too, and would
    // pass for single-sided if those came first. Backs are refused before the feeder test for the
    // same reason.
    if (l.contains(u"duplex") || l.contains(u"two-sided") || l.contains(u"both sides")) return Source::FeederDuplex;
    if (l.contains(u"back") || l.contains(u"rear")) return std::nullopt;
    if (l.contains(u"adf") || l.contains(u"feeder")) return Source::Feeder;
    for (const char* glass : {"flatbed", "flat bed", "normal", "document table", "platen", "glass"})
        if (l.contains(QLatin1String(glass))) return Source::Flatbed;
    return std::nullopt;  // film, slides, transparency units
}

QString ChooseSourceName(const QStringList& offered, Source source)
{
    // The first match in the device's order is returned as spelled there. An unclassified name
    // equals no source, so it is never picked. Duplex doesn't fall back to the plain feeder: the
    // result is empty, and setSource leaves the device as it was.
    for (const QString& o : offered)
        if (ClassifySource(o) == source) return o;
    return {};
}

}  // namespace imaging::sane

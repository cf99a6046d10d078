/*
 * Loads and saves the chosen scanner and the scan dialog's last settings as keys of one settings
 * file, through the layer's shared read and write helpers. Loading starts from the struct's
 * defaults and replaces a number only when it parses and lies in range, so a missing or odd one
 * leaves its default. Saving checks nothing, and both functions must spell the keys alike.
 */
#include "imaging/scan/scanner_config.h"

#include "imaging/layer_config.h"

namespace imaging {

namespace {
const QString kFile = QStringLiteral("scanner.conf");
}

QString ScannerConfigPath() { return LayerConfigPath(kFile); }

ScannerConfig LoadScannerConfig()
{
    ScannerConfig c;
    ReadLayerConfig(kFile, [&c](const QSettings& s) {
        c.device.name = s.value(QStringLiteral("device/name")).toString();
        c.device.vendor = s.value(QStringLiteral("device/vendor")).toString();
        c.device.model = s.value(QStringLiteral("device/model")).toString();
        c.device.type = s.value(QStringLiteral("device/type")).toString();
        bool ok = false;
        const int source = s.value(QStringLiteral("device/source")).toInt(&ok);
        // The cast checks nothing itself, so the bounds keep other numbers out of the enum; a
        // stored 3 leaves Flatbed.
        if (ok && source >= 0 && source <= 2) c.source = sane::Source(source);
        const int mode = s.value(QStringLiteral("dialog/mode")).toInt(&ok);
        if (ok && mode >= 0 && mode <= 2) c.dialogMode = mode;
        const int dpi = s.value(QStringLiteral("dialog/dpi")).toInt(&ok);
        // A stored 0 or 9600 is passed over and 150 stays.
        if (ok && dpi > 0 && dpi <= 4800) c.dialogDpi = dpi;
    });
    return c;
}

bool SaveScannerConfig(const ScannerConfig& c)
{
    return WriteLayerConfig(kFile, [&c](QSettings& s) {
        s.setValue(QStringLiteral("device/name"), c.device.name);
        s.setValue(QStringLiteral("device/vendor"), c.device.vendor);
        s.setValue(QStringLiteral("device/model"), c.device.model);
        s.setValue(QStringLiteral("device/type"), c.device.type);
        s.setValue(QStringLiteral("device/source"), int(c.source));
        s.setValue(QStringLiteral("dialog/mode"), c.dialogMode);
        s.setValue(QStringLiteral("dialog/dpi"), c.dialogDpi);
    });
}

}  // namespace imaging

/*
 * Keeps the scanner and the dialog's settings in an INI file through QSettings. Loading and saving
 * use the same key strings, so a key has to be renamed in both. Texts are taken as they stand,
 * while a number that is missing, not numeric or out of range leaves the default of ScannerConfig.
 */
#include "imaging/scanner_config.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace imaging {

QString ScannerConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mirabo/scanner.conf");
}

ScannerConfig LoadScannerConfig()
{
    ScannerConfig c;
    QSettings s(ScannerConfigPath(), QSettings::IniFormat);
    c.device.name = s.value(QStringLiteral("device/name")).toString();
    c.device.vendor = s.value(QStringLiteral("device/vendor")).toString();
    c.device.model = s.value(QStringLiteral("device/model")).toString();
    c.device.type = s.value(QStringLiteral("device/type")).toString();
    bool ok = false;
    const int source = s.value(QStringLiteral("device/source")).toInt(&ok);
    // The range is tested before the cast, so a 3 or an "abc" in the file never becomes a Source.
    if (ok && source >= 0 && source <= 2) c.source = sane::Source(source);
    const int mode = s.value(QStringLiteral("dialog/mode")).toInt(&ok);
    if (ok && mode >= 0 && mode <= 2) c.dialogMode = mode;
    const int dpi = s.value(QStringLiteral("dialog/dpi")).toInt(&ok);
    if (ok && dpi > 0 && dpi <= 4800) c.dialogDpi = dpi;
    return c;
}

bool SaveScannerConfig(const ScannerConfig& c)
{
    const QString path = ScannerConfigPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("device/name"), c.device.name);
    s.setValue(QStringLiteral("device/vendor"), c.device.vendor);
    s.setValue(QStringLiteral("device/model"), c.device.model);
    s.setValue(QStringLiteral("device/type"), c.device.type);
    s.setValue(QStringLiteral("device/source"), int(c.source));
    s.setValue(QStringLiteral("dialog/mode"), c.dialogMode);
    s.setValue(QStringLiteral("dialog/dpi"), c.dialogDpi);
    // setValue changes only what QSettings holds in memory; sync writes the file now, so that
    // status can report a failed write to the caller.
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace imaging

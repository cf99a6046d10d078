/*
 * Keeps the printer choice in an INI file under the user's configuration folder, opening a new
 * QSettings on it for each load and each save. The two functions meet only in the path and the
 * five key names, which must stay the same on both sides.
 */
#include "imaging/printer_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace imaging {

QString PrinterConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mirabo/printer.conf");
}

PrinterConfig LoadPrinterConfig()
{
    PrinterConfig c;
    QSettings s(PrinterConfigPath(), QSettings::IniFormat);
    c.printer = s.value(QStringLiteral("printer/name")).toString();
    c.media = s.value(QStringLiteral("printer/media")).toString();
    bool ok = false;
    const int copies = s.value(QStringLiteral("printer/copies")).toInt(&ok);
    if (ok) c.copies = std::clamp(copies, 1, 99);
    c.gonePrinter = s.value(QStringLiteral("gone/name")).toString();
    c.usedInstead = s.value(QStringLiteral("gone/instead")).toString();
    return c;
}

bool SavePrinterConfig(const PrinterConfig& c)
{
    const QString path = PrinterConfigPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("printer/name"), c.printer);
    s.setValue(QStringLiteral("printer/media"), c.media);
    s.setValue(QStringLiteral("printer/copies"), std::clamp(c.copies, 1, 99));
    s.setValue(QStringLiteral("gone/name"), c.gonePrinter);
    s.setValue(QStringLiteral("gone/instead"), c.usedInstead);
    // The values reach the file here, so that status() can tell whether the write worked; left to
    // the destructor, it would happen after the result is taken.
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace imaging

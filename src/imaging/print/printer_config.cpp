/*
 * Loads and stores the printer choice by handing ReadLayerConfig and WriteLayerConfig a lambda
 * that moves the fields to or from a QSettings. Both directions spell out the same five keys, so a
 * key renamed in one function must be renamed in the other or the stored choice is lost.
 */
#include "imaging/print/printer_config.h"

#include "imaging/layer_config.h"

#include <algorithm>

namespace imaging {

namespace {
const QString kFile = QStringLiteral("printer.conf");
}

PrinterConfig LoadPrinterConfig()
{
    PrinterConfig c;
    ReadLayerConfig(kFile, [&c](const QSettings& s) {
        c.printer = s.value(QStringLiteral("printer/name")).toString();
        c.media = s.value(QStringLiteral("printer/media")).toString();
        bool ok = false;
        const int copies = s.value(QStringLiteral("printer/copies")).toInt(&ok);
        // A missing or non-numeric entry leaves the default of 1; a stored 250 becomes 99 and a
        // stored 0 becomes 1.
        if (ok) c.copies = std::clamp(copies, 1, 99);
        c.gonePrinter = s.value(QStringLiteral("gone/name")).toString();
        c.usedInstead = s.value(QStringLiteral("gone/instead")).toString();
    });
    return c;
}

bool SavePrinterConfig(const PrinterConfig& c)
{
    return WriteLayerConfig(kFile, [&c](QSettings& s) {
        s.setValue(QStringLiteral("printer/name"), c.printer);
        s.setValue(QStringLiteral("printer/media"), c.media);
        s.setValue(QStringLiteral("printer/copies"), std::clamp(c.copies, 1, 99));
        s.setValue(QStringLiteral("gone/name"), c.gonePrinter);
        s.setValue(QStringLiteral("gone/instead"), c.usedInstead);
    });
}

}  // namespace imaging

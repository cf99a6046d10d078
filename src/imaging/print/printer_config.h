// The printer, the sheet and the number of copies chosen in the layer's device dialog,
// kept in the layer's own configuration (mirabo/printer.conf in the user's configuration
// folder, beside the scanner's), apart from the program's settings file.
#pragma once

#include <QString>

namespace imaging {

struct PrinterConfig {
    QString printer;  // the queue's name; empty: the system's default
    QString media;    // a PWG media name; empty: the queue's default sheet
    int copies = 1;   // 1..99
    // A remembered queue that was gone at a print (the default was used instead); the
    // dialog says so the next time it opens, and forgets it.
    QString gonePrinter;
    QString usedInstead;
};

PrinterConfig LoadPrinterConfig();
bool SavePrinterConfig(const PrinterConfig& config);

}  // namespace imaging

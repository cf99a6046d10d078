// The scanner selection: the devices SANE finds, with their name, maker and model.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
class QTreeWidget;

namespace imaging {

class DeviceListDialog : public QDialog {
    Q_OBJECT
public:
    DeviceListDialog(QWidget* parent, const std::vector<sane::DeviceInfo>& devices, int current);

    int selectedIndex() const;       // -1 when none
    void setSelectedIndex(int index);
    int count() const;

    // The printer part (device_list_printers.cpp): every queue with the default marked,
    // the sheet (the queue's default first) and the number of copies.
    struct PrinterEntry {
        QString name;
        bool isDefault = false;
        QString defaultMedia;
        QStringList media;
    };
    struct PrinterChoice {
        QString printer;  // empty: none (no printer, or the server did not answer)
        QString media;    // empty: the queue's default sheet
        int copies = 1;
    };
    // `notice` is said above the choice (a remembered printer that was gone, a server that
    // did not answer); with no entries the choice is disabled.
    void setPrinters(const std::vector<PrinterEntry>& printers, const PrinterChoice& current, const QString& notice);
    PrinterChoice printerChoice() const;

    // The sources of the device selected, asked of `lookup` once per device; the choice
    // stays when the next device offers it too, else the first it offers is taken.
    void setSourceLookup(std::function<std::vector<sane::OfferedSource>(const sane::DeviceInfo&)> lookup);
    void setSelectedSource(sane::Source source);
    sane::Source selectedSource() const;
    std::vector<sane::Source> offeredSources() const;

    // The names of the sources in the dialog.
    static QString SourceLabel(sane::Source source);
    // Ours first, then the driver's own name in brackets, so that a user sees which of
    // the device's sources is meant; a long or odd driver name is shortened.
    static QString SourceLabel(const sane::OfferedSource& source);

private:
    void showSourcesOf(int index);

    std::vector<sane::DeviceInfo> devices_;
    QTreeWidget* list_;
    QComboBox* source_;
    std::function<std::vector<sane::OfferedSource>(const sane::DeviceInfo&)> lookup_;
    std::map<int, std::vector<sane::OfferedSource>> known_;
    sane::Source wanted_ = sane::Source::Flatbed;

    void addPrinterPart();
    void fillSheets();

    std::vector<PrinterEntry> printers_;
    QComboBox* printerBox_ = nullptr;
    QComboBox* sheetBox_ = nullptr;
    QSpinBox* copiesBox_ = nullptr;
    QLabel* printerNotice_ = nullptr;
};

// Fills the dialog's printer part from the print server (looked up off the window's
// thread) and the remembered choice; keeps the choice made.
void OfferPrinters(DeviceListDialog& dialog);
void KeepPrinterChoice(const DeviceListDialog& dialog);

}  // namespace imaging

// The printer part of the layer's device dialog: which queue, which sheet, how many copies.
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/print/cups_client.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace imaging {

// Builds the group empty and disabled; setPrinters fills and enables it. The dialog's layout must
// already exist and be a QVBoxLayout, because the cast that appends the group is unchecked.
void DeviceListDialog::addPrinterPart()
{
    auto* group = new QGroupBox(QStringLiteral("プリンタ"), this);
    group->setObjectName(QStringLiteral("printerGroup"));
    auto* form = new QFormLayout(group);
    printerNotice_ = new QLabel(group);
    printerNotice_->setObjectName(QStringLiteral("printerNotice"));
    printerNotice_->setWordWrap(true);
    printerNotice_->hide();
    form->addRow(printerNotice_);
    printerBox_ = new QComboBox(group);
    printerBox_->setObjectName(QStringLiteral("printerList"));
    form->addRow(QStringLiteral("プリンタ"), printerBox_);
    sheetBox_ = new QComboBox(group);
    sheetBox_->setObjectName(QStringLiteral("sheetList"));
    form->addRow(QStringLiteral("用紙"), sheetBox_);
    copiesBox_ = new QSpinBox(group);
    copiesBox_->setObjectName(QStringLiteral("copiesBox"));
    // The same limits as the clamp in setPrinters; change both together.
    copiesBox_->setRange(1, 99);
    copiesBox_->setValue(1);
    form->addRow(QStringLiteral("部数"), copiesBox_);
    static_cast<QVBoxLayout*>(layout())->addWidget(group);
    // Another queue offers other sheets, so the sheet list follows each change of queue.
    // setPrinters blocks this signal while it rebuilds the box and calls fillSheets itself.
    connect(printerBox_, &QComboBox::currentIndexChanged, this, [this] { fillSheets(); });
    group->setEnabled(false);
}

// Rebuilds the sheet list for the current queue. Row 0 is the queue's default with an empty string
// as its data, which is how printerChoice reports "no particular sheet".
void DeviceListDialog::fillSheets()
{
    // Read before the clear, which drops the item data with the items.
    const QString kept = sheetBox_->currentData().toString();
    sheetBox_->clear();
    const int i = printerBox_->currentIndex();
    if (i < 0 || size_t(i) >= printers_.size()) return;
    const PrinterEntry& p = printers_[size_t(i)];
    sheetBox_->addItem(QStringLiteral("プリンタの既定（%1）").arg(cups::MediaLabel(p.defaultMedia)), QString());
    // A sheet for which MediaSizeMm gives an empty size is not offered, so a remembered one of
    // that kind falls back to row 0.
    for (const QString& m : p.media)
        if (!cups::MediaSizeMm(m).isEmpty()) sheetBox_->addItem(cups::MediaLabel(m), m);
    const int at = sheetBox_->findData(kept);
    // The sheet chosen for the previous queue stays if this one has it too; -1 (not offered) ends
    // on the default in row 0.
    sheetBox_->setCurrentIndex(at > 0 ? at : 0);
}

void DeviceListDialog::setPrinters(const std::vector<PrinterEntry>& printers, const PrinterChoice& current,
                                   const QString& notice)
{
    printers_ = printers;
    printerNotice_->setText(notice);
    printerNotice_->setVisible(!notice.isEmpty());
    // Clearing and refilling move the current index, which would run fillSheets on a half-filled
    // box.
    printerBox_->blockSignals(true);
    printerBox_->clear();
    int selected = -1;
    for (size_t i = 0; i < printers.size(); ++i) {
        const PrinterEntry& p = printers[i];
        printerBox_->addItem(p.isDefault ? QStringLiteral("%1（既定）").arg(p.name) : p.name, p.name);
        // The remembered queue wins. The default is taken here only when no queue is remembered.
        if (p.name == current.printer || (selected < 0 && current.printer.isEmpty() && p.isDefault))
            selected = int(i);
    }
    // The remembered queue is gone: take the default, else the first. With queues A and B, B the
    // default and C remembered, the loop above leaves -1 and this one selects 1.
    if (selected < 0 && !printers.empty()) {
        for (size_t i = 0; i < printers.size(); ++i)
            if (printers[i].isDefault) selected = int(i);
        if (selected < 0) selected = 0;
    }
    printerBox_->setCurrentIndex(selected);
    printerBox_->blockSignals(false);
    // Emptied first so that fillSheets finds no earlier sheet to keep; the remembered one is
    // applied below.
    sheetBox_->clear();
    fillSheets();
    const int at = sheetBox_->findData(current.media);
    if (at > 0) sheetBox_->setCurrentIndex(at);
    copiesBox_->setValue(std::clamp(current.copies, 1, 99));
    printerBox_->parentWidget()->setEnabled(!printers.empty());
}

// Reads the item data, not the shown text, which may carry the default mark. With an empty box the
// printer and sheet come back as empty strings.
DeviceListDialog::PrinterChoice DeviceListDialog::printerChoice() const
{
    PrinterChoice c;
    c.printer = printerBox_->currentData().toString();
    c.media = sheetBox_->currentData().toString();
    c.copies = copiesBox_->value();
    return c;
}

void OfferPrinters(DeviceListDialog& dialog)
{
    const cups::PrinterList list = printing::LookUpPrinters();
    PrinterConfig config = LoadPrinterConfig();
    QStringList notice;
    if (!config.gonePrinter.isEmpty()) {
        notice << printing::PrinterReplacedText(config.gonePrinter, config.usedInstead);
        config.gonePrinter.clear();
        config.usedInstead.clear();
        SavePrinterConfig(config);  // said once
    }
    // An empty printer box says why, and where the pages go meanwhile.
    const QString server = cups::ServerName();
    const QString toPdf = QStringLiteral("印刷したページは PDF ファイルに保存されます。");
    std::vector<DeviceListDialog::PrinterEntry> entries;
    switch (list.outcome) {
    case cups::Outcome::NotAnswering:
        // The + binds tighter than the <<, so the message and the PDF sentence form one entry and
        // share one line of the notice.
        notice << QStringLiteral("印刷サーバ「%1」が応答しません。").arg(server) + toPdf;
        break;
    case cups::Outcome::ServerDown:
        notice << QStringLiteral("印刷サーバ「%1」に接続できません。").arg(server) + toPdf;
        break;
    case cups::Outcome::Failed:
        // The server's own error text is added only when IsJapaneseText accepts it; otherwise the
        // second placeholder becomes empty. Both values go through one arg call, so a percent sign
        // and digit in the server name is not taken for a placeholder.
        notice << QStringLiteral("印刷サーバ「%1」がエラーを返しました%2。")
                          .arg(server, printing::IsJapaneseText(list.error) ? QStringLiteral("（%1）").arg(list.error)
                                                                            : QString()) +
                      toPdf;
        break;
    case cups::Outcome::NoServer: notice << QStringLiteral("プリンタがありません。") + toPdf; break;
    case cups::Outcome::Ok:
        // Only this outcome fills the entries; after the others the list stays empty and
        // setPrinters disables the group.
        for (const auto& p : list.printers) entries.push_back({p.name, p.isDefault, p.defaultMedia, p.media});
        if (entries.empty()) notice << QStringLiteral("プリンタがありません。") + toPdf;
        break;
    }
    DeviceListDialog::PrinterChoice current;
    current.printer = config.printer;
    current.media = config.media;
    current.copies = config.copies;
    dialog.setPrinters(entries, current, notice.join(QLatin1Char('\n')));
}

void KeepPrinterChoice(const DeviceListDialog& dialog)
{
    const DeviceListDialog::PrinterChoice c = dialog.printerChoice();
    if (c.printer.isEmpty()) return;  // nothing to choose from: the choice stays
    // Loaded afresh so that only these three fields change and the rest of the stored settings is
    // written back as it was.
    PrinterConfig config = LoadPrinterConfig();
    config.printer = c.printer;
    config.media = c.media;
    config.copies = c.copies;
    SavePrinterConfig(config);
}

}  // namespace imaging

/*
 * Lets the user pick a scanner and one of the sources it offers. A change of the current row leads
 * to showSourcesOf, which asks the lookup about that device, keeps the answer by row number and
 * refills the source box. wanted_ holds the source last asked for, apart from what the box shows,
 * so that it outlives a visit to a device without it. Until a lookup is set, the box holds just
 * the flatbed.
 */
#include "imaging/dialogs/device_list_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace imaging {

DeviceListDialog::DeviceListDialog(QWidget* parent, const std::vector<sane::DeviceInfo>& devices,
                                   int current)
    : QDialog(parent), devices_(devices)
{
    setObjectName(QStringLiteral("ImgKitDeviceList"));
    setWindowTitle(QStringLiteral("スキャナの選択"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("使用するスキャナを選んでください。"), this));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("deviceList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("メーカー"), QStringLiteral("機種"), QStringLiteral("名前")});
    for (const auto& d : devices)
        new QTreeWidgetItem(list_, {d.vendor, d.model, d.name});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(420);
    layout->addWidget(list_);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("sourceBox"));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原稿の読み取り:"), source_);
    layout->addLayout(form);
    // activated comes from the user's choice, not from clear, addItem or setCurrentIndex, so
    // refilling the box does not overwrite wanted_.
    connect(source_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0) wanted_ = sane::Source(source_->itemData(i).toInt());
    });
    addPrinterPart();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* ok = buttons->button(QDialogButtonBox::Ok);
    connect(list_, &QTreeWidget::currentItemChanged, ok,
            [ok](QTreeWidgetItem* item) { ok->setEnabled(item != nullptr); });
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showSourcesOf(item ? list_->indexOfTopLevelItem(item) : -1); });
    ok->setEnabled(false);
    setSelectedIndex(current);
    // Without a valid starting row no row change is signalled, and this call puts the flatbed
    // entry into the box. lookup_ is still empty here, so no device is asked.
    showSourcesOf(selectedIndex());
}

QString DeviceListDialog::SourceLabel(sane::Source source)
{
    switch (source) {
    case sane::Source::Feeder: return QStringLiteral("自動給紙");
    case sane::Source::FeederDuplex: return QStringLiteral("自動給紙（両面）");
    case sane::Source::Flatbed: break;
    }
    return QStringLiteral("フラットベッド");
}

QString DeviceListDialog::SourceLabel(const sane::OfferedSource& source)
{
    constexpr int kMaxDriverName = 32;
    QString name;
    // Tabs and line breaks become spaces, which simplified then trims and merges; a name with
    // nothing printable ends up empty and gets the plain label.
    for (const QChar c : source.driverName) name += c.isPrint() ? c : QChar(u' ');
    name = name.simplified();
    // A name of 40 characters becomes its first 31 and the ellipsis, 32 in all.
    if (name.size() > kMaxDriverName) name = name.left(kMaxDriverName - 1) + QChar(u'…');
    const QString ours = SourceLabel(source.source);
    return name.isEmpty() ? ours : ours + QStringLiteral("  [") + name + QLatin1Char(']');
}

void DeviceListDialog::setSourceLookup(std::function<std::vector<sane::OfferedSource>(const sane::DeviceInfo&)> lookup)
{
    lookup_ = std::move(lookup);
    // The kept answers came from the former lookup, so they go before the current row is asked
    // afresh.
    known_.clear();
    showSourcesOf(selectedIndex());
}

void DeviceListDialog::setSelectedSource(sane::Source source)
{
    // Remembered even when the present device lacks this source: the box then stays as it is, and
    // a later row that offers it selects it.
    wanted_ = source;
    const int i = source_->findData(int(source));
    if (i >= 0) source_->setCurrentIndex(i);
}

sane::Source DeviceListDialog::selectedSource() const
{
    const int i = source_->currentIndex();
    return i >= 0 ? sane::Source(source_->itemData(i).toInt()) : sane::Source::Flatbed;
}

std::vector<sane::Source> DeviceListDialog::offeredSources() const
{
    std::vector<sane::Source> out;
    for (int i = 0; i < source_->count(); ++i) out.push_back(sane::Source(source_->itemData(i).toInt()));
    return out;
}

void DeviceListDialog::showSourcesOf(int index)
{
    std::vector<sane::OfferedSource> offered{{sane::Source::Flatbed, {}}};
    if (index >= 0 && index < int(devices_.size()) && lookup_) {
        auto it = known_.find(index);
        // An empty answer is stored too, so revisiting a row does not ask its device again.
        if (it == known_.end()) it = known_.emplace(index, lookup_(devices_[size_t(index)])).first;
        if (!it->second.empty()) offered = it->second;
    }
    source_->clear();
    for (const sane::OfferedSource& k : offered) source_->addItem(SourceLabel(k), int(k.source));
    // With wanted_ at FeederDuplex and Flatbed and Feeder offered, findData gives -1 and the first
    // entry, Flatbed, is shown; wanted_ stays FeederDuplex for the next device.
    const int i = source_->findData(int(wanted_));
    source_->setCurrentIndex(i >= 0 ? i : 0);
}

// The row number also indexes devices_, as the rows were added in its order.
int DeviceListDialog::selectedIndex() const
{
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void DeviceListDialog::setSelectedIndex(int index)
{
    if (index >= 0 && index < list_->topLevelItemCount())
        list_->setCurrentItem(list_->topLevelItem(index));
}

int DeviceListDialog::count() const { return list_->topLevelItemCount(); }

}  // namespace imaging

/*
 * Lists the scanners one per row and reports the choice as a row number. Rows are added in the
 * order of the device vector and are not sorted here, so a row number is also an index into that
 * vector. The constructor ties the list to the OK button before it applies the starting choice.
 */
#include "imaging/device_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace imaging {

DeviceListDialog::DeviceListDialog(QWidget* parent, const std::vector<sane::DeviceInfo>& devices,
                                   int current)
    : QDialog(parent)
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
    addPrinterPart();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* ok = buttons->button(QDialogButtonBox::Ok);
    // Connected before the starting row is set, so that a valid starting row turns OK on through
    // this same handler.
    connect(list_, &QTreeWidget::currentItemChanged, ok,
            [ok](QTreeWidgetItem* item) { ok->setEnabled(item != nullptr); });
    // Has to precede the starting row: placed after it, this would switch OK off although a row is
    // chosen.
    ok->setEnabled(false);
    setSelectedIndex(current);
}

int DeviceListDialog::selectedIndex() const
{
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

// With three rows, 0 to 2 are taken; -1 or 3 leaves the current row as it is.
void DeviceListDialog::setSelectedIndex(int index)
{
    if (index >= 0 && index < list_->topLevelItemCount())
        list_->setCurrentItem(list_->topLevelItem(index));
}

int DeviceListDialog::count() const { return list_->topLevelItemCount(); }

}  // namespace imaging

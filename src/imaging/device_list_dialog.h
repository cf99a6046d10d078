// The scanner selection: the devices SANE finds, with their name, maker and model.
#pragma once

#include "imaging/sane_scanner.h"

#include <QDialog>
#include <vector>

class QTreeWidget;

namespace imaging {

class DeviceListDialog : public QDialog {
    Q_OBJECT
public:
    DeviceListDialog(QWidget* parent, const std::vector<sane::DeviceInfo>& devices, int current);

    int selectedIndex() const;       // -1 when none
    void setSelectedIndex(int index);
    int count() const;

private:
    QTreeWidget* list_;
};

}  // namespace imaging

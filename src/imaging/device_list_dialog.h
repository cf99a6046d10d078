// The scanner selection: the devices SANE finds, with their name, maker and model.
#pragma once

#include "imaging/sane_scanner.h"

#include <QDialog>
#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QTreeWidget;

namespace imaging {

class DeviceListDialog : public QDialog {
    Q_OBJECT
public:
    DeviceListDialog(QWidget* parent, const std::vector<sane::DeviceInfo>& devices, int current);

    int selectedIndex() const;       // -1 when none
    void setSelectedIndex(int index);
    int count() const;

    // The sources of the device selected, asked of `lookup` once per device; the choice
    // stays when the next device offers it too, else the first it offers is taken.
    void setSourceLookup(std::function<std::vector<sane::Source>(const sane::DeviceInfo&)> lookup);
    void setSelectedSource(sane::Source source);
    sane::Source selectedSource() const;
    std::vector<sane::Source> offeredSources() const;

    // The names of the sources in the dialog.
    static QString SourceLabel(sane::Source source);

private:
    void showSourcesOf(int index);

    std::vector<sane::DeviceInfo> devices_;
    QTreeWidget* list_;
    QComboBox* source_;
    std::function<std::vector<sane::Source>(const sane::DeviceInfo&)> lookup_;
    std::map<int, std::vector<sane::Source>> known_;
    sane::Source wanted_ = sane::Source::Flatbed;
};

}  // namespace imaging

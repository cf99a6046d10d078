// While a long operation runs (a density adjustment, a scan) the window keeps being
// served, but the commands that arrive meanwhile are ignored until it ends; the abort and
// cancel buttons, marked with AllowWhileBusy, stay live.
#pragma once

class QObject;

namespace ui {

bool IsBusy();
void AllowWhileBusy(QObject* control);
bool IsAllowedWhileBusy(const QObject* control);

class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace ui

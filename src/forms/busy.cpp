/*
 * Busy is a nesting count, raised and lowered by each BusyScope, so an inner scope's end leaves
 * the outer one in force.
 */
#include "forms/busy.h"

#include <QObject>
#include <QVariant>

namespace ui {

namespace {
// Not atomic, so scopes belong on one thread.
int depth = 0;
}

bool IsBusy() { return depth > 0; }
void AllowWhileBusy(QObject* control) { control->setProperty("allowWhileBusy", true); }
bool IsAllowedWhileBusy(const QObject* control)
{
    return control && control->property("allowWhileBusy").toBool();
}
BusyScope::BusyScope() { ++depth; }
BusyScope::~BusyScope() { --depth; }

}  // namespace ui

// The compact window.
#include "ui/frmmain.h"

void TfrmMain::N2Click(QObject*) {}

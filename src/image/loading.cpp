// Loading a saved image with its read area.
#include "ui/frmmain.h"

void TfrmMain::BitBtn6Click(QObject*) {}

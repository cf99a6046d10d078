// Printing the held image at the size the copy state asks for.
#include "ui/frmmain.h"

void TfrmMain::BitBtn1Click(QObject*) {}

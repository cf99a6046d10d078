// Saving the held image as BMP or JPEG with its info file.
#include "ui/frmmain.h"

void TfrmMain::BitBtn5Click(QObject*) {}

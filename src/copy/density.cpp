// The density adjustment of the scanned image.
#include "ui/frmmain.h"

void TfrmMain::DensityAdjust(bool) {}

// Stand-ins until the imaging layer's printing lands.
#include "imaging/imgkit.h"

ImgKitDC ImgKitGetPrinterDC() { return nullptr; }
void ImgKitReleasePrinterDC(ImgKitDC) {}
int ImgKitPrintStart(ImgKitDC, int) { return 0; }
int ImgKitPrint(QWidget*, ImgKitDC, ImgHandle, const PrintRect*, int) { return 0; }
int ImgKitPrintEnd(ImgKitDC) { return 0; }

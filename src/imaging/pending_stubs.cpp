// Stand-ins until the imaging layer's display lands.
#include "imaging/imgkit.h"

int ImgKitDisplay(QWidget*, ImgHandle, int) { return 0; }

// Images from the clipboard.
#include "imaging/imgkit.h"

#include "imaging/files/image_files.h"
#include "imaging/images/image_buffers.h"
#include "imaging/images/image_store.h"

#include <QClipboard>
#include <QGuiApplication>

// The clipboard needs a running GUI application, hence the first check. The size is tested before
// Normalized, so an image beyond the limits is not converted.
ImgHandle ImgKitGetFromClipBrd(QWidget*)
{
    if (!qGuiApp) return 0;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull() || !imaging::SizeAllowed(image.width(), image.height())) return 0;
    return imaging::Store(imaging::Normalized(image));
}

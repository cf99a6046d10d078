#include "imaging/demo_scanner.h"

#include "imaging/sane_scanner.h"

#include <QFileInfo>

namespace imaging {

void UseDemoScannerPage()
{
    const QString page = qEnvironmentVariable("MIRABO_DEMO_PAGE");
    if (page.isEmpty() || !QFileInfo(page).isFile()) return;
    // Only the pnm device has a "filename" option; other devices are not touched.
    sane::SetOptionOverrides({{QStringLiteral("filename"), page}});
}

}  // namespace imaging

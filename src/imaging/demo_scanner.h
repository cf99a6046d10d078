// The demonstration scanner of `make run`: SANE's pnm device "scanning" the project's light
// sample page (data/sane/demo_page.svg, rendered to a PNM file by scripts/sane-run-config,
// which names the file in MIRABO_DEMO_PAGE). Without that variable nothing changes.
#pragma once

namespace imaging {

void UseDemoScannerPage();

}  // namespace imaging

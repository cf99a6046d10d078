// The demonstration scanner of `make run`: SANE's pnm device "scanning" the project's light
// sample page. scripts/sane-run-config names the page (data/sane/demo_page.svg) in
// MIRABO_DEMO_PAGE_SVG and the PNM file it is rendered to (at 150 dpi, when missing or
// older than the page) in MIRABO_DEMO_PAGE. Without those variables nothing changes.
#pragma once

namespace imaging {

void UseDemoScannerPage();

}  // namespace imaging

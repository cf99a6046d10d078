# `make package`: a Debian package of what `cmake --install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirabo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "ミラボ developers <mirabo@example.org>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MIRABO_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copier made of a scanner and a printer")
# The first line of the package's description is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"ミラボ turns a computer with a scanner and a printer into a copier: lay a
page on the scanner, press one of four copy buttons (black and white, reduced
colour, colour, or a manual copy of a chosen area), and the page is scanned,
lightened or darkened and printed at once at the chosen size.
.
Copies can be enlarged or reduced between postcard, B5 and A4, shown,
changed by simple effects, saved as BMP, JPEG or PDF and loaded again.
Every scanner SANE supports works, and network scanners (eSCL/AirScan)
are found by sane-airscan without any setup. The interface is Japanese.")
# The libraries come from dpkg-shlibdeps; what is loaded at run time rather than linked
# is listed here: the SVG plugins and Qt's Japanese texts, the forms' fonts, the
# network scanner backend. Recommended: a print server (without one, pages become PDF
# files) and the DNS-SD daemon through which the backend finds network scanners.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n, fonts-noto-cjk, fonts-umeplus, fonts-ipafont-gothic, fonts-morisawa-bizud-mincho, sane-airscan")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, avahi-daemon")
set(CPACK_STRIP_FILES ON)
include(CPack)

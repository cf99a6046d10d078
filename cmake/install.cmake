# What `cmake --install` puts in place, under any prefix (also one given only at install
# time with --prefix): the program, its help file, the desktop entry with its start-folder
# command, the icon in the hicolor theme, the AppStream metainfo and the manual page.
include(GNUInstallDirs)

set(MIRABO_APP_ID "io.github.mirabo.mirabo" CACHE STRING
    "Reverse-domain name of the desktop entry and the AppStream component")
set(MIRABO_HOMEPAGE "https://mirabo.github.io" CACHE STRING
    "The project's public address; the AppStream screenshot is its screenshot.png")
set(MIRABO_ICON_SIZES 16 22 24 32 48 64 128 256)

set(desktop_src ${CMAKE_SOURCE_DIR}/data/desktop)
set(desktop_out ${CMAKE_BINARY_DIR}/desktop)

# The program finds its help file relative to itself, so the installed tree can move.
file(RELATIVE_PATH MIRABO_BIN_TO_DATA
     /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/mirabo)
target_compile_definitions(mirabo_forms PUBLIC
  MIRABO_BIN_TO_DATA="${MIRABO_BIN_TO_DATA}"
  MIRABO_APP_ID="${MIRABO_APP_ID}")

install(TARGETS mirabo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The scanner process, which the program finds relative to itself (../libexec/mirabo).
install(TARGETS mirabo-scanner RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mirabo)
install(DIRECTORY data/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mirabo)

# The command the desktop entry runs: it starts the program in the user's folder.
set(start_dir ${CMAKE_INSTALL_LIBEXECDIR}/mirabo)
file(RELATIVE_PATH MIRABO_START_TO_BIN /${start_dir} /${CMAKE_INSTALL_BINDIR})
configure_file(${desktop_src}/mirabo-start.in ${desktop_out}/mirabo-start @ONLY)
install(PROGRAMS ${desktop_out}/mirabo-start DESTINATION ${start_dir})

configure_file(${desktop_src}/app.metainfo.xml.in
               ${desktop_out}/${MIRABO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${desktop_out}/${MIRABO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The desktop entry's Exec holds the absolute path of the start command, which is known
# only when installing.
install(CODE "
  set(MIRABO_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${start_dir}/mirabo-start\")
  configure_file(\"${desktop_src}/app.desktop.in\" \"${desktop_out}/${MIRABO_APP_ID}.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"${desktop_out}/${MIRABO_APP_ID}.desktop\")
")

# The icon: the SVG as it is, and PNG renderings of it for the fixed sizes.
add_executable(mirabo_render_icon tools/render_icon.cpp)
target_link_libraries(mirabo_render_icon PRIVATE Qt6::Gui Qt6::Svg)
# A tool of the build, never a thing under test: a sanitizer build's leak report at its
# exit (from the libraries it loads) must not fail the build.
target_compile_options(mirabo_render_icon PRIVATE -fno-sanitize=all)
target_link_options(mirabo_render_icon PRIVATE -fno-sanitize=all)
set(icon_pngs)
foreach(size ${MIRABO_ICON_SIZES})
  list(APPEND icon_pngs ${desktop_out}/icons/${size}x${size}/mirabo.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND mirabo_render_icon ${desktop_src}/mirabo.svg ${desktop_out}/icons ${MIRABO_ICON_SIZES}
  DEPENDS mirabo_render_icon ${desktop_src}/mirabo.svg
  COMMENT "Rendering the icon as PNG")
add_custom_target(mirabo_icons ALL DEPENDS ${icon_pngs})
install(FILES ${desktop_src}/mirabo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${MIRABO_ICON_SIZES})
  install(FILES ${desktop_out}/icons/${size}x${size}/mirabo.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, compressed as Debian keeps them.
add_custom_command(OUTPUT ${desktop_out}/mirabo.1.gz
  COMMAND gzip -9 -n -c ${desktop_src}/mirabo.1 > ${desktop_out}/mirabo.1.gz
  DEPENDS ${desktop_src}/mirabo.1
  VERBATIM)
add_custom_target(mirabo_manual ALL DEPENDS ${desktop_out}/mirabo.1.gz)
install(FILES ${desktop_out}/mirabo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

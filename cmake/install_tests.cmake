# The suite's checks of the install script, the installed files and the Debian package.
add_test(NAME InstallDeps.SecondRunInstallsNothing
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/install_deps_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME Install.FilesInPlaceAndValid
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/installed_files_test.sh ${CMAKE_BINARY_DIR})
add_test(NAME Package.BuiltExtractedAndStarted
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(Install.FilesInPlaceAndValid Package.BuiltExtractedAndStarted
  PROPERTIES TIMEOUT 300)

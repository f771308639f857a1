# Installation under a prefix (/usr for the package) and the Debian package made from it with
# CPack: `make package`, or `cmake --build build --target package`.
include(GNUInstallDirs)

set(KAVREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KAVREL_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")
set(KAVREL_PACKAGE_MAINTAINER "Kavrel developers <kavrel@example.org>"
  CACHE STRING "The package's Maintainer field and changelog signature")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(kavrel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kavrel)
set(kavrel_generated ${CMAKE_BINARY_DIR}/packaging)

# Manual pages and the changelog are installed compressed, as Debian has them; gzip -n keeps
# names and times out, so the same sources give the same bytes.
# The version in all three comes from project() in CMakeLists.txt.
configure_file(${KAVREL_PACKAGING_DIR}/changelog.in ${kavrel_generated}/changelog.Debian @ONLY)
configure_file(${KAVREL_PACKAGING_DIR}/man/kavrel.1 ${kavrel_generated}/kavrel.1 @ONLY)
configure_file(${KAVREL_PACKAGING_DIR}/man/kavrel-report.1 ${kavrel_generated}/kavrel-report.1 @ONLY)
set(kavrel_compressed)
foreach(source IN ITEMS ${kavrel_generated}/kavrel.1 ${kavrel_generated}/kavrel-report.1
                        ${kavrel_generated}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${kavrel_generated}/${name}.gz
    COMMAND gzip -9nc ${source} > ${kavrel_generated}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND kavrel_compressed ${kavrel_generated}/${name}.gz)
endforeach()
add_custom_target(kavrel_packaging_files ALL DEPENDS ${kavrel_compressed})

if(TARGET kavrel-report)
  install(TARGETS kavrel-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${kavrel_generated}/kavrel-report.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET kavrel)
  install(TARGETS kavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${kavrel_generated}/kavrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KAVREL_PACKAGING_DIR}/kavrel.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  # The nine project file types, so that a double-click on a project opens Kavrel.
  install(FILES ${KAVREL_PACKAGING_DIR}/kavrel-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages RENAME kavrel.xml)
  install(FILES ${KAVREL_PACKAGING_DIR}/icons/kavrel.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${KAVREL_PACKAGING_DIR}/icons/kavrel-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME kavrel.png)
  endforeach()
endif()
install(FILES ${KAVREL_PACKAGING_DIR}/copyright DESTINATION ${kavrel_doc_dir})
install(FILES ${kavrel_generated}/changelog.Debian.gz DESTINATION ${kavrel_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavrel developers")
set(CPACK_PACKAGE_CONTACT ${KAVREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RAM usage viewer for microcontroller programs")
set(CPACK_PACKAGE_DESCRIPTION
  "Kavrel shows how a program built with the Vantorix Pascal, C or Basic compilers\n"
  "for PIC, dsPIC/PIC24 or PIC32 uses its RAM, from the compiler's listing: every\n"
  "variable with its size, address, owning unit and routine, and how much of it\n"
  "other variables overlay.\n"
  "\n"
  "The package holds the window program kavrel, which opens project files from\n"
  "the desktop, and kavrel-report, which writes the same reports as text, CSV or\n"
  "JSON for scripts and continuous integration.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KAVREL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KAVREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 and C++ runtime packages, by their Debian names, from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

# The Windows build: meshview.exe with its icon and version, and make windows-zip's zip, which a
# Windows user unpacks and double-clicks: the .exe (stripped), the head beside it as dataTest.dat
# (Explorer starts a program in its own folder), a README.txt and the licences, all in CRLF.
set(MESHVIEW_ICON ${CMAKE_CURRENT_SOURCE_DIR}/icons/meshview.ico)
set(MESHVIEW_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/windows/utf8.manifest)
configure_file(windows/meshview.rc.in ${CMAKE_CURRENT_BINARY_DIR}/meshview.rc @ONLY)
target_sources(meshview PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/meshview.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/meshview.rc APPEND PROPERTY OBJECT_DEPENDS ${MESHVIEW_ICON} ${MESHVIEW_MANIFEST})

set(texts ${CMAKE_CURRENT_BINARY_DIR}/zip)
configure_file(windows/README.txt.in ${texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/data/LICENSE.head ${texts}/LICENSE-head.txt @ONLY NEWLINE_STYLE CRLF)
foreach(library freeglut winpthreads)
  configure_file(windows/LICENSE-${library}.txt ${texts}/LICENSE-${library}.txt @ONLY NEWLINE_STYLE CRLF)
endforeach()

install(TARGETS meshview RUNTIME DESTINATION . COMPONENT viewer)
install(FILES ${PROJECT_SOURCE_DIR}/data/dataTest.dat ${texts}/README.txt ${texts}/LICENSE-head.txt
              ${texts}/LICENSE-freeglut.txt ${texts}/LICENSE-winpthreads.txt
        DESTINATION . COMPONENT viewer)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME meshview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME meshview-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# make windows-installer: the same files staged by these install rules, made into
# packages/meshview-VERSION-windows-x64-setup.exe by makensis from windows/meshview.nsi.in, with
# the lists of what it puts and takes away written from the stage.
find_program(MAKENSIS makensis)
set(installer ${CMAKE_CURRENT_BINARY_DIR}/installer)
set(INSTALLER_FILE ${CPACK_PACKAGE_DIRECTORY}/meshview-${PROJECT_VERSION}-windows-x64-setup.exe)
set(INSTALLER_FILES ${installer}/install.nsh)
set(UNINSTALLER_FILES ${installer}/uninstall.nsh)
configure_file(windows/meshview.nsi.in ${installer}/meshview.nsi @ONLY)
add_custom_target(windows_installer
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installer}/stage
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${installer}/stage --strip
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${installer}/stage -DINSTALL_LIST=${INSTALLER_FILES}
          -DUNINSTALL_LIST=${UNINSTALLER_FILES} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_files.cmake
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_PACKAGE_DIRECTORY}
  COMMAND ${MAKENSIS} -V2 ${installer}/meshview.nsi
  DEPENDS meshview
  VERBATIM)

# Manual pages, made by help2man from each program's --help and --version, with the sections that
# --help leaves out (man/NAME.h2m), and compressed as Debian wants them.
set(MAN_TARGETS)
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  message(STATUS "help2man or gzip not found: no manual pages (make install installs help2man)")
  return()
endif()

foreach(program meshview meshconvert tomo2mesh)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
  set(component viewer)
  if(program STREQUAL "tomo2mesh")
    set(component tomo2mesh)
  endif()
  # No display is needed for --help; LC_ALL=C keeps the page's date and text the same everywhere.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${HELP2MAN} --no-info --section=1
            --include=${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m
    COMMENT "Manual page of ${program}"
    VERBATIM)
  add_custom_target(${program}_man ALL DEPENDS ${page}.gz)
  list(APPEND MAN_TARGETS ${program}_man)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()


# Debian's minizip source builds with autotools; for the Windows build this takes its place as the
# source's CMakeLists.txt: the static library and its headers, on the zlib given as ZLIB_ROOT.
cmake_minimum_required(VERSION 3.18)
project(minizip C)
find_package(ZLIB REQUIRED)
add_library(minizip STATIC ioapi.c mztools.c unzip.c zip.c iowin32.c)
target_link_libraries(minizip PUBLIC ZLIB::ZLIB)
install(TARGETS minizip ARCHIVE DESTINATION lib)
install(FILES crypt.h ioapi.h iowin32.h mztools.h unzip.h zip.h DESTINATION include/minizip)

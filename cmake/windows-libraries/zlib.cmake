# Takes the place of zlib's own CMakeLists.txt for the Windows build: the static library alone, as
# Debian's source leaves out the Windows resource file that zlib's own would compile into the DLL.
cmake_minimum_required(VERSION 3.18)
project(zlib C)
add_library(z STATIC adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c
            inflate.c infback.c inftrees.c inffast.c trees.c uncompr.c zutil.c)
install(TARGETS z ARCHIVE DESTINATION lib)
install(FILES zlib.h zconf.h DESTINATION include)

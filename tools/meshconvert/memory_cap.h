// Whether meshconvert caps its memory while Assimp reads; its tests ask too.
#pragma once

// A corrupt count can make an Assimp reader allocate without end, so the reading runs under a cap
// on the process's memory, except under AddressSanitizer, which reserves terabytes of address
// space. g++ says so with __SANITIZE_ADDRESS__; clang++ 14 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define MESHCONVERT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHCONVERT_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef MESHCONVERT_ADDRESS_SANITIZER
const bool CAPS_READER_MEMORY = false;
#else
const bool CAPS_READER_MEMORY = true;
#endif

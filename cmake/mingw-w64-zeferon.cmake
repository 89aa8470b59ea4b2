# Zeferon's own build for 64-bit Windows: the toolchain that built the static
# Qt (kept apart, since it keys Qt's cache) and how the static libraries that
# degrib links are taken (scripts/windows-eccodes.sh builds them).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Debian's MinGW zlib comes with a DLL's import library beside the static one.
set(ZLIB_USE_STATIC_LIBS ON)
# lzma.h declares DLL imports unless told that liblzma is linked statically.
set(CMAKE_C_FLAGS_INIT "-DLZMA_API_STATIC")
set(CMAKE_CXX_FLAGS_INIT "-DLZMA_API_STATIC")

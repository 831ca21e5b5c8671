# Settings of the Windows cross build (toolchain: cmake/mingw-i686.cmake),
# included by the top-level CMakeLists.txt. The dependencies come from
# scripts/win-deps.sh, cached in VZ_WIN_DEPS.
set(VZ_WIN_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Cross-built dependencies (scripts/win-deps.sh)")
set(VZ_IDL_DIR ${VZ_WIN_DEPS}/idl CACHE PATH "System IDL files for widl")
set(VZ_WINE_LIB_DIR /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "Where stdole2.tlb lives")
find_program(VZ_WIDL NAMES widl i686-w64-mingw32-widl REQUIRED)
list(APPEND CMAKE_FIND_ROOT_PATH ${VZ_WIN_DEPS}/db ${VZ_WIN_DEPS}/gtest)
include_directories(SYSTEM ${VZ_WIN_DEPS}/db/include)

# Every program is started through Wine in a prefix of the build's own.
set(VZ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix of this build")
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY)
set(VZ_TOOL_LAUNCHER ${CMAKE_BINARY_DIR}/wine-run)

add_link_options(-static -static-libgcc -static-libstdc++)
set(VZ_BUILD_BENCH OFF CACHE BOOL "" FORCE)
# Shipped files without symbols.
add_link_options($<$<CONFIG:Release>:-s>)

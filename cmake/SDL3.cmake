# SDL3.dll for the Windows tree, compiled from the SDL source kept in third_party/.
#
# SDL is built as a separate CMake project (ExternalProject) with this tree's toolchain, so its
# options and warnings stay out of the program's build, and installed under the build tree:
#   QUIVRA_SDL3_DLL      the DLL
#   QUIVRA_SDL3_INCLUDE  its public headers
#   sdl3_headers         interface target with those headers, for test programs that use SDL's
#                        types; like the program, they load the DLL at run time, not through an
#                        import library
# quivra_sdl3_beside(target dir) puts a copy of the DLL into dir before target is built.
#
# The steps run once: later builds only check their stamps, so SDL is not rebuilt unless the
# archive or these settings change.
if(NOT WIN32)
  return()
endif()
include(ExternalProject)

set(QUIVRA_SDL3_ARCHIVE ${PROJECT_SOURCE_DIR}/third_party/SDL3-3.4.14-src.tar.xz)
set(_sdl3_root ${CMAKE_BINARY_DIR}/third_party/sdl3)
set(_sdl3_prefix ${_sdl3_root}/install)
set(QUIVRA_SDL3_DLL ${_sdl3_prefix}/bin/SDL3.dll)
set(QUIVRA_SDL3_INCLUDE ${_sdl3_prefix}/include)
set(_sdl3_implib ${_sdl3_prefix}/lib/libSDL3.dll.a)

# SDL is compiled by this tree's compilers: the cross toolchain file, or on Windows the compilers
# this tree found (MSYS2's MinGW-w64 GCC).
if(CMAKE_TOOLCHAIN_FILE)
  set(_sdl3_tools -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
else()
  set(_sdl3_tools -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  if(CMAKE_RC_COMPILER)
    list(APPEND _sdl3_tools -DCMAKE_RC_COMPILER=${CMAKE_RC_COMPILER})
  endif()
endif()

# What SDL is built with. The program uses its joysticks and gamepads (with their events,
# haptics, sensors and HIDAPI drivers): video, rendering, GPU, camera, file dialogs and the tray
# are left out, which halves the compiler's work. Audio stays in: SDL builds its DirectX parts,
# and with them the DirectInput joystick and haptic drivers, only with audio or video. The DLL is
# compiled at -Og: nothing of SDL is on a hot path here (gamepads are read once a frame), and
# -O3 costs nearly twice the compile time (-O1 a third more).
set(QUIVRA_SDL3_OPTIONS
  ${_sdl3_tools}
  -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS_RELEASE=-Og -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Og -DNDEBUG"
  # No MinGW runtime DLL beside it, as for the program itself; no symbols.
  "-DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc -s"
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
  -DSDL_INSTALL_DOCS=OFF -DSDL_INSTALL_CPACK=OFF
  -DSDL_VIDEO=OFF -DSDL_RENDER=OFF -DSDL_GPU=OFF -DSDL_CAMERA=OFF -DSDL_DIALOG=OFF -DSDL_TRAY=OFF)

# SDL's configuration runs some 175 checks of the compiler and its headers one after the other
# (40-60 s, the longest serial step of a first build). Their results for a toolchain we know are
# kept in cmake/sdl3-checks/, one file per SDL version and toolchain (compiler, version, target
# and MinGW-w64 headers), and given to SDL's configuration, which then skips those checks. Any
# other toolchain runs them all. The test sdl3_recorded_checks proves that a file gives the
# configuration the checks give; the target sdl3_record_checks writes the file for this tree's
# toolchain (cmake/sdl3_checks.cmake).
get_filename_component(_sdl3_version "${QUIVRA_SDL3_ARCHIVE}" NAME)
string(REGEX REPLACE "-src\\.tar\\.xz$" "" _sdl3_version "${_sdl3_version}")
file(MAKE_DIRECTORY ${_sdl3_root})
file(WRITE ${_sdl3_root}/toolchain.c
  "#include <_mingw.h>\nmingw_w64_headers __MINGW64_VERSION_MAJOR.__MINGW64_VERSION_MINOR.__MINGW64_VERSION_BUGFIX\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                OUTPUT_VARIABLE _sdl3_machine OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${CMAKE_C_COMPILER} -E -P ${_sdl3_root}/toolchain.c
                OUTPUT_VARIABLE _sdl3_headers RESULT_VARIABLE _sdl3_probe ERROR_QUIET)
string(REGEX REPLACE "[ \t\r\n]" "" _sdl3_headers "${_sdl3_headers}")
if(_sdl3_probe EQUAL 0 AND _sdl3_machine AND _sdl3_headers MATCHES "mingw_w64_headers([0-9]+\\.[0-9]+\\.[0-9]+)")
  set(QUIVRA_SDL3_TOOLCHAIN
      "${_sdl3_version}-${CMAKE_C_COMPILER_ID}-${CMAKE_C_COMPILER_VERSION}-${_sdl3_machine}-mingw-w64-${CMAKE_MATCH_1}")
else()
  set(QUIVRA_SDL3_TOOLCHAIN "")
endif()
set(QUIVRA_SDL3_RECORDED_CHECKS "")
if(QUIVRA_SDL3_TOOLCHAIN)
  set(QUIVRA_SDL3_RECORDED_CHECKS ${PROJECT_SOURCE_DIR}/cmake/sdl3-checks/${QUIVRA_SDL3_TOOLCHAIN}.cmake)
endif()
set(_sdl3_seed "")
if(QUIVRA_SDL3_RECORDED_CHECKS AND EXISTS ${QUIVRA_SDL3_RECORDED_CHECKS})
  set(_sdl3_seed -C ${QUIVRA_SDL3_RECORDED_CHECKS})
  message(STATUS "SDL3: the configuration checks recorded for ${QUIVRA_SDL3_TOOLCHAIN} are used")
endif()
# The options and the generator, for cmake/sdl3_checks.cmake.
set(QUIVRA_SDL3_OPTIONS_FILE ${_sdl3_root}/options.cmake)
file(WRITE ${QUIVRA_SDL3_OPTIONS_FILE}
  "set(SDL3_GENERATOR [==[${CMAKE_GENERATOR}]==])\nset(SDL3_OPTIONS [==[${QUIVRA_SDL3_OPTIONS}]==])\n")

ExternalProject_Add(sdl3_build
  URL ${QUIVRA_SDL3_ARCHIVE}
  URL_HASH SHA256=8a7fd53e690b0d66e9e0561e040bbf63796b52dce0e98f1d98c5130f58b414a1
  DOWNLOAD_EXTRACT_TIMESTAMP OFF
  PREFIX ${_sdl3_root}
  INSTALL_DIR ${_sdl3_prefix}
  CMAKE_ARGS
    ${_sdl3_seed}
    ${QUIVRA_SDL3_OPTIONS}
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
  BUILD_BYPRODUCTS ${QUIVRA_SDL3_DLL} ${_sdl3_implib}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
# SDL's own source and the configuration header the build above made from it.
ExternalProject_Get_Property(sdl3_build SOURCE_DIR BINARY_DIR)
set(QUIVRA_SDL3_SOURCE ${SOURCE_DIR})
set(QUIVRA_SDL3_CONFIG_HEADER ${BINARY_DIR}/include-config-release/build_config/SDL_build_config.h)
unset(SOURCE_DIR)
unset(BINARY_DIR)

# cmake/sdl3_checks.cmake for this tree's SDL and toolchain; the caller adds MODE and WORK (and
# CONFIG_HEADER to compare), then the script: ${QUIVRA_SDL3_CHECKS} -P ${QUIVRA_SDL3_CHECKS_SCRIPT}.
set(QUIVRA_SDL3_CHECKS ${CMAKE_COMMAND} -D SOURCE=${QUIVRA_SDL3_SOURCE}
    -D OPTIONS_FILE=${QUIVRA_SDL3_OPTIONS_FILE} -D RECORDED=${QUIVRA_SDL3_RECORDED_CHECKS}
    -D TOOLCHAIN=${QUIVRA_SDL3_TOOLCHAIN})
set(QUIVRA_SDL3_CHECKS_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sdl3_checks.cmake)

# Writes the checks of this toolchain into cmake/sdl3-checks/ (for those who maintain the build).
if(QUIVRA_SDL3_TOOLCHAIN)
  add_custom_target(sdl3_record_checks
    COMMAND ${QUIVRA_SDL3_CHECKS} -D MODE=record -D WORK=${_sdl3_root}/unseeded
            -P ${QUIVRA_SDL3_CHECKS_SCRIPT}
    DEPENDS sdl3_build
    COMMENT "Recording SDL's configuration checks for ${QUIVRA_SDL3_TOOLCHAIN}"
    VERBATIM)
endif()

add_library(sdl3_headers INTERFACE)
target_include_directories(sdl3_headers SYSTEM INTERFACE ${QUIVRA_SDL3_INCLUDE})
add_dependencies(sdl3_headers sdl3_build)

function(quivra_sdl3_beside target dir)
  # One copying target per folder, named after the folder (several targets may share one).
  file(RELATIVE_PATH _rel ${CMAKE_BINARY_DIR} ${dir})
  string(MAKE_C_IDENTIFIER "sdl3_into_${_rel}" _copy)
  if(NOT TARGET ${_copy})
    add_custom_command(OUTPUT ${dir}/SDL3.dll
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${QUIVRA_SDL3_DLL} ${dir}/SDL3.dll
      DEPENDS ${QUIVRA_SDL3_DLL} sdl3_build
      COMMENT "Copying SDL3.dll into ${_rel}")
    add_custom_target(${_copy} DEPENDS ${dir}/SDL3.dll)
  endif()
  add_dependencies(${target} ${_copy})
endfunction()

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

ExternalProject_Add(sdl3_build
  URL ${QUIVRA_SDL3_ARCHIVE}
  URL_HASH SHA256=8a7fd53e690b0d66e9e0561e040bbf63796b52dce0e98f1d98c5130f58b414a1
  DOWNLOAD_EXTRACT_TIMESTAMP OFF
  PREFIX ${_sdl3_root}
  INSTALL_DIR ${_sdl3_prefix}
  CMAKE_ARGS
    ${_sdl3_tools}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    # No MinGW runtime DLL beside it, as for the program itself; no symbols.
    "-DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc -s"
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
    -DSDL_INSTALL_DOCS=OFF -DSDL_INSTALL_CPACK=OFF
  BUILD_BYPRODUCTS ${QUIVRA_SDL3_DLL} ${_sdl3_implib}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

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

# Every third-party dependency is found here, once, and reached through one target each.

find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(fmt REQUIRED)
find_package(Boost REQUIRED COMPONENTS filesystem system)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(nlohmann_json 3 REQUIRED)

# vastel::directx_headers: the D3D12 headers, the d3dx12 helpers and, off Windows, the WSL COM stubs
# (stubs first: they stand in for the platform's own headers). As an imported target its paths are
# system paths, so the headers' own warnings do not trip -Werror in our code.
add_library(vastel::directx_headers INTERFACE IMPORTED GLOBAL)
if(NOT WIN32)
  find_path(VASTEL_D3D12_INCLUDE_DIR d3d12.h PATH_SUFFIXES directx)
  find_path(VASTEL_WSL_INCLUDE_DIR winadapter.h PATH_SUFFIXES wsl)
  if(NOT VASTEL_D3D12_INCLUDE_DIR OR NOT VASTEL_WSL_INCLUDE_DIR)
    message(FATAL_ERROR "DirectX-Headers not found (Debian package directx-headers-dev)")
  endif()
  set_target_properties(vastel::directx_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${VASTEL_WSL_INCLUDE_DIR}/stubs;${VASTEL_D3D12_INCLUDE_DIR};${VASTEL_WSL_INCLUDE_DIR}")
endif()

# astcenc::astcenc: the ASTC codec library behind the ASTC formats.
find_path(ASTCENC_INCLUDE_DIR astcenc.h)
find_library(ASTCENC_LIBRARY NAMES astcenc)
if(NOT ASTCENC_INCLUDE_DIR OR NOT ASTCENC_LIBRARY)
  message(FATAL_ERROR "libastcenc-dev is required for the ASTC formats (scripts/setup.sh installs it)")
endif()
add_library(astcenc::astcenc UNKNOWN IMPORTED GLOBAL)
# The shared library exports C symbols; the header declares them so only with this definition.
set_target_properties(astcenc::astcenc PROPERTIES
  IMPORTED_LOCATION ${ASTCENC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ASTCENC_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS ASTCENC_DYNAMIC_LIBRARY)

# squish::squish: libsquish, the reference BC1 to BC3 encoder of the block-format tests and benchmarks;
# optional: without it those references are left out.
find_library(SQUISH_LIBRARY NAMES squish)
find_path(SQUISH_INCLUDE_DIR squish.h)
if(SQUISH_LIBRARY AND SQUISH_INCLUDE_DIR)
  add_library(squish::squish UNKNOWN IMPORTED GLOBAL)
  set_target_properties(squish::squish PROPERTIES
    IMPORTED_LOCATION ${SQUISH_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SQUISH_INCLUDE_DIR})
endif()

if(VASTEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VASTEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

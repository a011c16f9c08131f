# Converters to native D3D12 records: the record header generated from the API model, and the
# DirectX header paths the capture library and its users compile with.
set(convert_records ${PROJECT_BINARY_DIR}/generated/convert/NativeArgsRecords.h)
file(GLOB convert_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/convert/gen_native_args.py
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --out ${convert_records}
  INPUTS ${convert_model} ${PROJECT_SOURCE_DIR}/apimodel/overlay/calls.json
  OUTPUTS ${convert_records}
  COMMENT "Generating the native argument records")
list(APPEND capture_sources ${convert_records})

# DirectX-Headers on Linux: the D3D12 headers, the d3dx12 helpers and the WSL COM stubs.
if(NOT WIN32)
  find_path(VASTEL_D3D12_INCLUDE_DIR d3d12.h PATH_SUFFIXES directx)
  find_path(VASTEL_WSL_INCLUDE_DIR winadapter.h PATH_SUFFIXES wsl)
  if(NOT VASTEL_D3D12_INCLUDE_DIR OR NOT VASTEL_WSL_INCLUDE_DIR)
    message(FATAL_ERROR "DirectX-Headers not found (Debian package directx-headers-dev)")
  endif()
  # System paths: the headers' own pragmas and warnings are not ours to fix. The target exists only
  # once the including file has declared it, hence the deferred call.
  cmake_language(DEFER CALL target_include_directories vastel_capture SYSTEM PUBLIC
                 ${VASTEL_WSL_INCLUDE_DIR}/stubs ${VASTEL_D3D12_INCLUDE_DIR} ${VASTEL_WSL_INCLUDE_DIR})
endif()

# Converters to native D3D12 records: the record header generated from the API model, and the
# DirectX header paths the capture library and its users compile with.
set(convert_records ${PROJECT_BINARY_DIR}/generated/convert/NativeArgsRecords.h)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/convert/gen_native_args.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --out ${convert_records}
  OUTPUTS ${convert_records}
  COMMENT "Generating the native argument records")
list(APPEND capture_sources ${convert_records})

# Union selection, from the union overlay: over the native structures (the object model uses it too) and
# over a message with its native structure (the converters).
set(native_unions ${PROJECT_BINARY_DIR}/generated/unions/NativeUnions.h)
set(convert_unions ${PROJECT_BINARY_DIR}/generated/convert/ConvertUnions.h)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/unions/gen_unions.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --native ${native_unions} --convert ${convert_unions}
  OUTPUTS ${native_unions} ${convert_unions}
  COMMENT "Generating the union selection")
add_custom_target(vastel_union_selection DEPENDS ${native_unions} ${convert_unions})
list(APPEND capture_sources ${convert_unions})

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

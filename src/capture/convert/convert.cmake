# Converters to native D3D12 records: the record header generated from the API model.
set(convert_records ${PROJECT_BINARY_DIR}/generated/convert/NativeArgsRecords.h)
file(GLOB convert_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/convert/gen_native_args.py
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --out ${convert_records}
  INPUTS ${convert_model} ${PROJECT_SOURCE_DIR}/apimodel/overlay/calls.json
  OUTPUTS ${convert_records}
  COMMENT "Generating the native argument records")
list(APPEND capture_sources ${convert_records})

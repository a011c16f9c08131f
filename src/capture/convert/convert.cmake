# Converters to native D3D12 records: the record header and the converters generated from the API model.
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

# The converters from call messages to native records, generated from the model and the converter overlay;
# the few written by hand are called from them.
set(convert_fields ${PROJECT_BINARY_DIR}/generated/convert/ConvertFields.h
                   ${PROJECT_BINARY_DIR}/generated/convert/ConvertFields.cpp)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/convert/gen_converters.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --header ${PROJECT_BINARY_DIR}/generated/convert/ConvertFields.h
       --source ${PROJECT_BINARY_DIR}/generated/convert/ConvertFields.cpp
  OUTPUTS ${convert_fields}
  COMMENT "Generating the converters")
list(APPEND capture_sources ${convert_fields})

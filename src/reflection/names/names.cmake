# The enumerator-name tables generated from the API model and apimodel/overlay/enum_names.json.
# Included by src/reflection/CMakeLists.txt; sets reflection_name_sources.
set(names_out ${PROJECT_BINARY_DIR}/generated/reflection/names)
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/names/gen_names.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --out ${names_out}
  INPUTS ${PROJECT_SOURCE_DIR}/tools/gen/names/enum_tables.py
  OUTPUTS ${names_out}/EnumNameTables.h ${names_out}/EnumNameTables.cpp ${names_out}/EnumHeaderConstants.h
  COMMENT "Generating the enumerator-name tables")
set(reflection_name_sources ${names_out}/EnumNameTables.cpp ${names_out}/EnumNameTables.h)

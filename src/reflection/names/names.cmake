# The enumerator-name tables generated from the API model and apimodel/overlay/enum_names.json.
# Included by src/reflection/CMakeLists.txt; sets reflection_name_sources.
set(names_out ${PROJECT_BINARY_DIR}/generated/reflection/names)
file(GLOB names_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json ${PROJECT_SOURCE_DIR}/apimodel/overlay/enum_names.json)
add_custom_command(
  OUTPUT ${names_out}/EnumNameTables.h ${names_out}/EnumNameTables.cpp
  COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/tools/gen/names/gen_names.py
          --model ${PROJECT_SOURCE_DIR}/apimodel --out ${names_out}
  DEPENDS ${names_model} ${PROJECT_SOURCE_DIR}/tools/gen/names/gen_names.py
          ${PROJECT_SOURCE_DIR}/tools/gen/names/enum_tables.py ${PROJECT_SOURCE_DIR}/tools/gen/apimodel.py
  COMMENT "Generating the enumerator-name tables"
  VERBATIM)
set(reflection_name_sources ${names_out}/EnumNameTables.cpp ${names_out}/EnumNameTables.h)

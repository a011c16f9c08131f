# Block-compressed formats: the ASTC codec library behind the ASTC formats, and the runtime logger.
# Included at the end of src/pixels/CMakeLists.txt, after vastel_pixels exists (its glob already
# compiles every .cpp of this folder).
if(NOT TARGET astcenc::astcenc)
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
endif()
target_link_libraries(vastel_pixels PUBLIC astcenc::astcenc vastel_runtime)

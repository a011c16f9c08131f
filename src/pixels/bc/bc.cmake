# Block-compressed formats: the ASTC codec library behind the ASTC formats (cmake/VastelDependencies.cmake).
# Included at the end of src/pixels/CMakeLists.txt, after vastel_pixels exists (its glob already
# compiles every .cpp of this folder).
target_link_libraries(vastel_pixels PUBLIC astcenc::astcenc)

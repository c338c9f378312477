# Textures on solution surfaces: their orientations, the orientation record
# of solution files and the texture at a surface point.
target_sources(qvkiv PRIVATE texsurface.cpp)

qv_test(radiosity_texsurface_test
  SOURCES tests/texsurface_test.cpp
  LINKS qvkiv)
# The texture tests' recording handler and image reader serve here too.
target_include_directories(radiosity_texsurface_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../render/tests)
add_dependencies(radiosity_texsurface_test catalogues)

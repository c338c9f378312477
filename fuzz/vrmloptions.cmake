# The command line of zrvrml, its settings written into a world of the seed
# model's solution.
qv_fuzz_target(vrmloptions SOURCES vrmloptions_fuzz.cpp ${CMAKE_SOURCE_DIR}/tools/zrvrml/options.cpp
  LINKS vrmlwriter qvtool qvkiv qvgeom INCLUDES ${CMAKE_SOURCE_DIR}/tools/zrvrml)

# The command line of zrtex and the names of its first images.
qv_fuzz_target(texoptions SOURCES texoptions_fuzz.cpp ${CMAKE_SOURCE_DIR}/tools/zrtex/options.cpp
  ${CMAKE_SOURCE_DIR}/tools/zrtex/output.cpp ${CMAKE_SOURCE_DIR}/tools/zrtex/sharedtexels.cpp
  LINKS qvtool qvkiv qvimageio INCLUDES ${CMAKE_SOURCE_DIR}/tools/zrtex)

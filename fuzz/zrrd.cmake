# The stand-alone solution reader, read through the reader tests' host; the
# engine and the reader tests' byte builders make its seeds
# (QV_FUZZ_SEEDS=<folder> writes them).
qv_fuzz_target(zrrd SOURCES zrrd_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/solwriter.cpp ${CMAKE_SOURCE_DIR}/reader/tests/standard.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/testhost.cpp
  LINKS qvkiv zrrd INCLUDES ${CMAKE_SOURCE_DIR}/reader/tests)

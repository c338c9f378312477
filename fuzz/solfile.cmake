# The solution-file reader; the stand-alone reader's byte builders make its
# seeds of the older versions (QV_FUZZ_SEEDS=<folder> writes them).
qv_fuzz_target(solfile SOURCES solfile_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/solwriter.cpp ${CMAKE_SOURCE_DIR}/reader/tests/standard.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/testhost.cpp
  LINKS qvkiv zrrd INCLUDES ${CMAKE_SOURCE_DIR}/reader/tests)

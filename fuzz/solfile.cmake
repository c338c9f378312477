# The solution-file reader; the stand-alone reader's byte builders make its
# seeds of the older versions (QV_FUZZ_SEEDS=<folder> writes them).
qv_program(solfile_fuzz SOURCES solfile_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/solwriter.cpp ${CMAKE_SOURCE_DIR}/reader/tests/standard.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/testhost.cpp
  LINKS qvkiv zrrd)
target_include_directories(solfile_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/reader/tests)
target_link_options(solfile_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(solfile_fuzz catalogues)

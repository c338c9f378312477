# The stand-alone solution reader, read through the reader tests' host; the
# engine and the reader tests' byte builders make its seeds
# (QV_FUZZ_SEEDS=<folder> writes them).
qv_program(zrrd_fuzz SOURCES zrrd_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/solwriter.cpp ${CMAKE_SOURCE_DIR}/reader/tests/standard.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/testhost.cpp
  LINKS qvkiv zrrd)
target_include_directories(zrrd_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/reader/tests)
target_link_options(zrrd_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(zrrd_fuzz catalogues)

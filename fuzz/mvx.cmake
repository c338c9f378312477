# The mesh-file toolkit's chunk reader; the toolkit tests' byte builders make
# its seeds (QV_FUZZ_SEEDS=<folder> writes them).
qv_fuzz_target(mvx SOURCES mvx_fuzz.cpp LINKS mvxtoolkit
  INCLUDES ${CMAKE_SOURCE_DIR}/plugins/mvx/toolkit/tests)

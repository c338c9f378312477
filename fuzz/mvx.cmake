# The mesh-file toolkit's chunk reader; the toolkit tests' byte builders make
# its seeds (QV_FUZZ_SEEDS=<folder> writes them).
qv_program(mvx_fuzz SOURCES mvx_fuzz.cpp LINKS mvxtoolkit)
target_include_directories(mvx_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/plugins/mvx/toolkit/tests)
target_link_options(mvx_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(mvx_fuzz catalogues)

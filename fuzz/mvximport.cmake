# The mesh-file importer: mvxImport over arbitrary mesh-file bytes into a
# model, built from the plug-in's importer objects. Its seeds are the
# toolkit's (fuzz/seeds/mvx) and the importer's own (QV_FUZZ_SEEDS=<folder>
# writes them).
qv_program(mvximport_fuzz SOURCES mvximport_fuzz.cpp LINKS mvximporter)
target_include_directories(mvximport_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/plugins/mvx/toolkit/tests)
target_link_options(mvximport_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(mvximport_fuzz catalogues)

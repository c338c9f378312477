# The mesh-file importer: mvxImport over arbitrary mesh-file bytes into a
# model, built from the plug-in's importer objects. Its seeds are the
# toolkit's (fuzz/seeds/mvx) and the importer's own (QV_FUZZ_SEEDS=<folder>
# writes them).
qv_fuzz_target(mvximport SOURCES mvximport_fuzz.cpp LINKS mvximporter
  INCLUDES ${CMAKE_SOURCE_DIR}/plugins/mvx/toolkit/tests)

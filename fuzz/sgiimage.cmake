# SGI image files.
qv_fuzz_target(sgiimage SOURCES sgiimage_fuzz.cpp LINKS qvutil)

# Natural light, texture orientations and texture tables.
qv_fuzz_target(scenefiles SOURCES scenefiles_fuzz.cpp LINKS qvkiv)

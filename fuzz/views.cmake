# Views, camera paths and frame lists.
qv_fuzz_target(views SOURCES views_fuzz.cpp LINKS qvkiv)

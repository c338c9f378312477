# Material maps.
qv_fuzz_target(cmap SOURCES cmap_fuzz.cpp LINKS qvkiv)

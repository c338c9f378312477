qv_fuzz_target(prepread SOURCES prepread_fuzz.cpp LINKS qvkiv)

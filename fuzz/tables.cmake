# The attribute, layer, lamp and block tables in text and binary.
qv_fuzz_target(tables SOURCES tables_fuzz.cpp LINKS qvkiv)

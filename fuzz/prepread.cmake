qv_program(prepread_fuzz SOURCES prepread_fuzz.cpp LINKS qvkiv)
target_link_options(prepread_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(prepread_fuzz catalogues)

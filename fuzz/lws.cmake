# The LightWave scene reader: the keyword engine, the readers and the items
# over arbitrary bytes, built from the plug-in's reader objects.
qv_program(lws_fuzz SOURCES lws_fuzz.cpp LINKS lwsreader)
target_link_options(lws_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(lws_fuzz catalogues)

# The object file reader: IffStream, the chunk handlers, surfaces and the
# polygon conversion over arbitrary bytes.
qv_program(lwsobject_fuzz SOURCES lwsobject_fuzz.cpp LINKS lwsreader)
target_link_options(lwsobject_fuzz PRIVATE -fsanitize=fuzzer)
add_dependencies(lwsobject_fuzz catalogues)

# The LightWave scene reader: the keyword engine, the readers and the items
# over arbitrary bytes, built from the plug-in's reader objects.
qv_fuzz_target(lws SOURCES lws_fuzz.cpp LINKS lwsreader)

# The object file reader: IffStream, the chunk handlers, surfaces and the
# polygon conversion over arbitrary bytes.
qv_fuzz_target(lwsobject SOURCES lwsobject_fuzz.cpp LINKS lwsreader)

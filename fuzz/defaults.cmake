# Standalone defaults files: both text forms, the check against a model, the
# binary record. QV_FUZZ_SEEDS=<folder> writes the seeds.
qv_fuzz_target(defaults SOURCES defaults_fuzz.cpp LINKS qvkiv)

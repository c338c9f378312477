# The command lines of zrray and zrrayf, with a ray file, through the set-up
# a run makes before tracing.
qv_fuzz_target(rayoptions SOURCES rayoptions_fuzz.cpp LINKS qvraydriver)

# The photometric readers: detection, IES, TM14, QVLI and the lid records.
qv_fuzz_target(photometry SOURCES photometry_fuzz.cpp LINKS qvphoto)

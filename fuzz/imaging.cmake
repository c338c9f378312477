# The imaging kit's own codecs: BMP, Targa and EPS.
qv_fuzz_target(imaging SOURCES imaging_fuzz.cpp LINKS qvimaging)

# The imaging kit's image files: its own codecs (BMP, Targa, EPS) and what
# the headers read through the outside libraries claim (PNG, GIF, TIFF, JPEG).
qv_fuzz_target(imaging SOURCES imaging_fuzz.cpp LINKS qvimaging)

# The files the programs read beside their model: camera animations with
# the frames they give, frame-number lists and layer files.
qv_fuzz_target(toolfiles SOURCES toolfiles_fuzz.cpp LINKS qvtoolinput qvkiv)

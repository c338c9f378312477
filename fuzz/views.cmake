# Views, camera paths and frame lists, and the picture sizes of views.
qv_fuzz_target(views SOURCES views_fuzz.cpp LINKS qvkiv qvtool)

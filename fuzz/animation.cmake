# Animation files: the tokenizer and the reader over arbitrary bytes, the
# writer and the views of what was read.
qv_fuzz_target(animation SOURCES animation_fuzz.cpp LINKS qvkiv)

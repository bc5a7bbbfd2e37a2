# The GIF reader under libFuzzer with address and undefined-behaviour checks. Seeds: the
# reader's test fixtures (fuzz/seeds/fuzz_gif).
zelvora_fuzz(fuzz_gif SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gif.cpp LIBS imaging)

# The JPEG reader under libFuzzer with the address and undefined-behaviour sanitizers. Seeds:
# fuzz/seeds/fuzz_jpeg/ (copies of the small test fixtures). Finds become files in
# imaging/tests/data/jpeg/ with a test that reads them.
zelvora_fuzz(fuzz_jpeg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_jpeg.cpp LIBS imaging)

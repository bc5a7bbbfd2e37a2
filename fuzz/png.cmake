# The PNG reader under libFuzzer with the address and undefined-behaviour sanitizers. Seeds:
# fuzz/seeds/fuzz_png/ (small test fixtures of every colour type). Finds become files in
# imaging/tests/data/png/ with a test that reads them.
zelvora_fuzz(fuzz_png SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp LIBS imaging)

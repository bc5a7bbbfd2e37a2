# Region outlines and exports from arbitrary region data. Seeds: fuzz/seeds/fuzz_region_export/.
zelvora_fuzz(fuzz_region_export SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_region_export.cpp LIBS region_export)

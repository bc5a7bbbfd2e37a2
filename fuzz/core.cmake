# Readers of untrusted bytes in the core: bitmap, icon and metafile files, region data.
zelvora_fuzz(fuzz_bmp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_bmp.cpp LIBS imaging)
zelvora_fuzz(fuzz_ico SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_ico.cpp LIBS imaging)
zelvora_fuzz(fuzz_metafile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_metafile.cpp LIBS imaging)
zelvora_fuzz(fuzz_region SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_region.cpp LIBS region_engine)

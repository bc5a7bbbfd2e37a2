# The update check's readers of untrusted bytes: product-information documents and their RTF.
zelvora_fuzz(fuzz_productinfo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_productinfo.cpp LIBS net)
zelvora_fuzz(fuzz_rtf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_rtf.cpp LIBS framework)

# Stored form data: the form reader takes any bytes.
zelvora_fuzz(fuzz_form_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_form_reader.cpp LIBS components)

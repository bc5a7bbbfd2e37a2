# Stored form data: the form reader takes any bytes.
zelvora_fuzz(fuzz_form_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_form_reader.cpp LIBS components)
# Text forms: both ways between the text and the binary form stream.
zelvora_fuzz(fuzz_text_form SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_text_form.cpp LIBS form_text)

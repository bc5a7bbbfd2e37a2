# The picture layer's own parsers: metafile records played with QPainter, and GIF animation
# over whatever the GIF reader accepts. Seeds: fuzz/seeds/<target>/ (make_seeds.sh there).
zelvora_fuzz(fuzz_metafile_play SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_metafile_play.cpp LIBS picture)
zelvora_fuzz(fuzz_gif_animate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gif_animate.cpp LIBS imaging)

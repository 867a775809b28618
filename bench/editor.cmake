# Editor model: one typed character, one Enter and one undo on documents of 10,000 and 100,000 characters.
kavro_add_bench(EditorBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp LIBS notes_core)

# Editor model: one typed character, one Enter and one undo on documents of 10,000 and 100,000 characters.
kavro_add_bench(EditorBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp LIBS notes_core)
# Editor view: one typed character including update and repaint, against a plain QTextEdit.
kavro_add_bench(EditorViewBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorViewBench.cpp LIBS notes_widgets notes_core)

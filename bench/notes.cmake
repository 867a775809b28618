kavro_add_bench(NotesBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotesBench.cpp LIBS notes_widgets notes_core)

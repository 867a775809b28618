# Settings store: one keystroke's "note" write from the editor model to the other window's store.
kavro_add_bench(SettingsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp LIBS notes_core)

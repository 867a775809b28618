kavro_add_bench(SettingsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp LIBS host_core)

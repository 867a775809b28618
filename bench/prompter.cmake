# Prompter: document encode/decode and render of a 100,000-character note, and one playback tick.
kavro_add_bench(PrompterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrompterBench.cpp LIBS prompter_widgets)

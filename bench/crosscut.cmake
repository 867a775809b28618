# Benchmarks that follow a path across areas, through the classes' public faces only.
# One keystroke in the editor until the prompter shows it, both windows' stores on one database.
kavro_add_bench(KeystrokeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeystrokeBench.cpp
                LIBS notes_widgets prompter_widgets notes_core host_core)
# The notes list laying out 50 and 1,000 loaded entries.
kavro_add_bench(ListBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListBench.cpp LIBS notes_widgets notes_core)
# Playback tick error and CPU while playing, on a real X server with one core kept busy.
kavro_add_bench(PlaybackBench PLATFORM xcb SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackBench.cpp
                LIBS prompter_widgets)
# Cold start of the release program to its first painted window, watched through X DAMAGE events.
pkg_check_modules(xcb_damage QUIET IMPORTED_TARGET xcb-damage xcb)
if(xcb_damage_FOUND AND TARGET kavro-teleprompter)
  kavro_add_bench(StartupBench PLATFORM xcb SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp
                  LIBS PkgConfig::xcb_damage)
  target_compile_definitions(StartupBench PRIVATE KAVRO_APP_PATH="$<TARGET_FILE:kavro-teleprompter>")
  add_dependencies(StartupBench kavro-teleprompter)
else()
  message(STATUS "StartupBench left out: needs xcb-damage (libxcb-damage0-dev) and the program target")
endif()
# Resident memory of the release program with both windows open and 1,000 notes loaded from a
# kavro-server of its own on the address the program was built for (scripts/bench.sh sets
# KAVRO_API_PROD_BASE_URL to a port of its own for the benchmark build).
find_package(Threads REQUIRED)
if(xcb_damage_FOUND AND TARGET kavro-teleprompter AND TARGET kavro-server AND TARGET PkgConfig::cpphttplib)
  kavro_add_bench(MemoryBench PLATFORM xcb SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryBench.cpp
                  LIBS PkgConfig::xcb_damage PkgConfig::cpphttplib account_core notes_core host_core Threads::Threads)
  target_compile_definitions(MemoryBench PRIVATE KAVRO_APP_PATH="$<TARGET_FILE:kavro-teleprompter>"
                             KAVRO_SERVER_PATH="$<TARGET_FILE:kavro-server>"
                             KAVRO_API_URL="${KAVRO_API_PROD_BASE_URL}" KAVRO_APP_IDENTIFIER="com.kavro.teleprompter")
  add_dependencies(MemoryBench kavro-teleprompter kavro-server)
endif()

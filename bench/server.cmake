# Load on kavro-server over loopback: concurrent clients updating notes, then a check that every last
# update is visible. Starts the built server itself on a free port with a throw-away database.
find_package(Threads REQUIRED)
kavro_add_bench(ServerLoad PLATFORM none SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerLoad.cpp
                LIBS PkgConfig::cpphttplib nlohmann_json::nlohmann_json Threads::Threads)
target_compile_definitions(ServerLoad PRIVATE KAVRO_SERVER_PATH="$<TARGET_FILE:kavro-server>")
add_dependencies(ServerLoad kavro-server)

# Test speech for voice-follow, shared by tests/voice and bench/: the espeak-ng word-times tool (links
# libespeak-ng, GPL, so it is a test tool only and never part of the program) and the fixture library
# that runs it and sox. Included from both places; defines its targets once.
if(NOT TARGET kavro_voice_speech)
  pkg_check_modules(espeakng REQUIRED IMPORTED_TARGET espeak-ng)
  add_executable(kavro-espeak-words ${CMAKE_CURRENT_LIST_DIR}/espeak-words.cpp)
  target_link_libraries(kavro-espeak-words PRIVATE PkgConfig::espeakng)
  add_library(kavro_voice_speech STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SpeechFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/SpeechFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/FollowMeasure.cpp ${CMAKE_CURRENT_LIST_DIR}/FollowMeasure.h)
  target_include_directories(kavro_voice_speech PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kavro_voice_speech PUBLIC voice_core)
  target_compile_definitions(kavro_voice_speech PRIVATE KAVRO_ESPEAK_WORDS="$<TARGET_FILE:kavro-espeak-words>")
  target_compile_definitions(kavro_voice_speech PUBLIC
    KAVRO_VOICE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures")
  add_dependencies(kavro_voice_speech kavro-espeak-words)
endif()

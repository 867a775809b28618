# Voice-follow: recorded speech with known word times (espeak-ng, a test tool) through the whole
# recognition pipeline, per case: lag behind each word's end, final position error, real-time factor,
# memory. Needs espeak-ng and sox at run time.
include(${PROJECT_SOURCE_DIR}/tests/voice/support/VoiceSpeech.cmake)
kavro_add_bench(VoiceFollowBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceFollowBench.cpp
  LIBS voice_core kavro_voice_speech PLATFORM none)

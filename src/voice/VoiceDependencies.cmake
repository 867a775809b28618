# The voice-follow engines that need outside libraries. Each is built where its library is found and
# reported to the code through a KAVRO_HAVE_* definition, so that a build without it still has the pace
# mode and says plainly that English recognition is missing.
#   PocketSphinx + sphinxbase (BSD) and Debian's pocketsphinx-en-us model: English word recognition.
#   PortAudio (MIT): microphone capture.
pkg_check_modules(pocketsphinx IMPORTED_TARGET pocketsphinx)
pkg_check_modules(portaudio IMPORTED_TARGET portaudio-2.0)
set(KAVRO_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model/en-us" CACHE PATH
    "Folder of the English acoustic model (en-us/) and dictionary (cmudict-en-us.dict) for voice-follow")

function(kavro_voice_engines target)
  if(pocketsphinx_FOUND)
    file(GLOB sphinx_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voice/sphinx/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/voice/sphinx/*.h)
    target_sources(${target} PRIVATE ${sphinx_sources})
    target_link_libraries(${target} PUBLIC PkgConfig::pocketsphinx)
    target_compile_definitions(${target} PUBLIC KAVRO_HAVE_POCKETSPHINX=1
      KAVRO_POCKETSPHINX_MODEL_DIR="${KAVRO_POCKETSPHINX_MODEL_DIR}")
  endif()
  if(portaudio_FOUND)
    file(GLOB capture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voice/portaudio/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/voice/portaudio/*.h)
    if(capture_sources)
      target_sources(${target} PRIVATE ${capture_sources})
      target_link_libraries(${target} PUBLIC PkgConfig::portaudio)
      target_compile_definitions(${target} PUBLIC KAVRO_HAVE_PORTAUDIO=1)
    endif()
  endif()
endfunction()

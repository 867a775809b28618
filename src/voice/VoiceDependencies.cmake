# The voice-follow engines that need outside libraries. Each is built where its library is found and
# replaced by an honest "not available" where it is missing, so that a build without it still has the pace
# mode and says plainly that English recognition is missing. The one file that differs (the factory) is
# chosen here, never by #if in the code.
#   PocketSphinx + sphinxbase (BSD) and Debian's pocketsphinx-en-us model: English word recognition.
#   PortAudio (MIT): microphone capture.
# The Windows build has no PocketSphinx or PortAudio of its own yet (they are to be built with mingw
# like the other Windows libraries); the build machine's Linux packages must not be picked up there.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  set(pocketsphinx_FOUND FALSE)
  set(portaudio_FOUND FALSE)
else()
  pkg_check_modules(pocketsphinx pocketsphinx)
  pkg_check_modules(portaudio IMPORTED_TARGET portaudio-2.0)
endif()
if(pocketsphinx_FOUND AND NOT TARGET kavro_pocketsphinx)
  # Debian 12's pocketsphinx.pc names /usr/include/sphinxbase, which does not exist (sphinxbase's headers
  # are under the multiarch include folder); an imported target refuses a missing folder, so the
  # target is made here from the folders that exist.
  add_library(kavro_pocketsphinx INTERFACE)
  set(kavro_sphinx_includes "")
  foreach(dir IN LISTS pocketsphinx_INCLUDE_DIRS)
    if(EXISTS "${dir}")
      list(APPEND kavro_sphinx_includes "${dir}")
    endif()
  endforeach()
  target_include_directories(kavro_pocketsphinx INTERFACE ${kavro_sphinx_includes})
  target_link_libraries(kavro_pocketsphinx INTERFACE ${pocketsphinx_LINK_LIBRARIES})
endif()
set(KAVRO_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model/en-us" CACHE PATH
    "Folder of the English acoustic model (en-us/) and dictionary (cmudict-en-us.dict) for voice-follow")

function(kavro_voice_engines target)
  if(pocketsphinx_FOUND)
    file(GLOB sphinx_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voice/sphinx/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/voice/sphinx/*.h)
    target_sources(${target} PRIVATE ${sphinx_sources})
    target_link_libraries(${target} PRIVATE kavro_pocketsphinx)
    target_compile_definitions(${target} PRIVATE
      KAVRO_POCKETSPHINX_MODEL_DIR="${KAVRO_POCKETSPHINX_MODEL_DIR}")
  else()
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/voice/none/NoWordEngine.cpp)
  endif()
  if(portaudio_FOUND)
    file(GLOB capture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voice/portaudio/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/voice/portaudio/*.h)
    if(capture_sources)
      target_sources(${target} PRIVATE ${capture_sources})
      target_link_libraries(${target} PUBLIC PkgConfig::portaudio)
    endif()
  else()
    file(GLOB fallback_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/voice/nocapture/*.cpp)
    target_sources(${target} PRIVATE ${fallback_sources})
  endif()
endfunction()

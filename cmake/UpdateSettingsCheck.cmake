# kavro_check_update_settings(<public key> <manifest address> <release: ON|OFF>)
# A program whose update settings cannot work ships updates that always fail (no public key: every
# archive is refused) or can be faked or held back by anyone on the way (the manifest over plain http://
# to another machine). A release package refuses to configure with either, naming the setting; a
# developer build only warns. Loopback (127.x, localhost, [::1]) over http:// is the test setup.
# Also runs as a script, for its test:
#   cmake -DKEY=<key> -DURL=<address> -DRELEASE=ON|OFF -P cmake/UpdateSettingsCheck.cmake
function(kavro_check_update_settings key url release)
  set(problems)
  string(STRIP "${key}" key)
  if(key STREQUAL "")
    list(APPEND problems "KAVRO_UPDATE_PUBLIC_KEY is empty: the program would refuse every update")
  endif()
  string(TOLOWER "${url}" lower)
  if(lower MATCHES "^http://(\\[[^]]*\\]|[^/:?#]*)")
    set(host "${CMAKE_MATCH_1}")
    if(NOT host MATCHES "^(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])$")
      list(APPEND problems "KAVRO_UPDATE_MANIFEST_URL is plain http:// to ${host} (${url}): anyone on the way could fake or hold back updates, use https://")
    endif()
  elseif(NOT lower MATCHES "^https://[^/]+")
    list(APPEND problems "KAVRO_UPDATE_MANIFEST_URL is not an http(s) address (${url})")
  endif()
  foreach(problem IN LISTS problems)
    if(release)
      message(SEND_ERROR "Release package: ${problem}")
    else()
      message(WARNING "Developer build: ${problem}")
    endif()
  endforeach()
  if(release AND problems)
    message(FATAL_ERROR "Release package refused: fix the update settings above")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kavro_check_update_settings("${KEY}" "${URL}" "${RELEASE}")
endif()

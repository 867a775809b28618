# Everything that varies between builds and deployments. The program reads no environment variable
# and no command-line option of its own; these cache variables are its only outside configuration.
# Defaults point at the local reference server (kavro-server) so a fresh build works end to end.
set(KAVRO_API_PROD_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Production API server base address")
set(KAVRO_API_DEV_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Development API server base address")
set(KAVRO_UPDATE_MANIFEST_URL "http://127.0.0.1:8787/teleprompter/latest.json" CACHE STRING
    "Update manifest address (path /teleprompter/latest.json on the release server)")
set(KAVRO_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Update signing public key: Base64 of the minisign public key's two-line text (152 characters)")
set(KAVRO_HELP_URL "http://127.0.0.1:8787/help" CACHE STRING "Help page opened from the sidebar")

option(KAVRO_RELEASE_PACKAGE "A build for users: update settings that cannot work stop the configuration" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/UpdateSettingsCheck.cmake)
kavro_check_update_settings("${KAVRO_UPDATE_PUBLIC_KEY}" "${KAVRO_UPDATE_MANIFEST_URL}" "${KAVRO_RELEASE_PACKAGE}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/kavro/BuildSettings.h @ONLY)

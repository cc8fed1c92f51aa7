# Build identity and update settings. Every value is checked here, when the
# build is configured, so no build carries an identity or server address that
# the updater would refuse at run time.
set(CORV_VERSION "1.19.1" CACHE STRING "Release version of this build (x.y.z, 1-4 digits each)")
# A host without a release target (Linux) builds without a build identity:
# no hand-off, no settings migration, no certificate set-up, settings beside
# the program. The release targets stay settable on any host.
if(CORV_PLATFORM STREQUAL "macos")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "arm64|aarch64")
    set(corv_default_target "macos-arm64")
  else()
    set(corv_default_target "macos-x64")
  endif()
elseif(CORV_PLATFORM STREQUAL "windows")
  set(corv_default_target "windows-x64")
else()
  set(corv_default_target "")
endif()
set(CORV_NATIVE_TARGET "${corv_default_target}" CACHE STRING
    "Build target: windows-x64, macos-arm64, macos-x64, or empty for a build without a release identity")
set(CORV_UPDATE_BASE "https://updates.corvelle.invalid/downloads/corvelle-native/" CACHE STRING
    "HTTPS folder of the release feeds; the default host never resolves")
set(CORV_DIAGNOSTICS_ENDPOINT "" CACHE STRING
    "HTTPS endpoint of the diagnostics service, ending in /; empty sends nothing")
set(CORV_CA_BUNDLE_SOURCE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "CA certificate bundle copied into the build as the shipped bundle")

if(NOT CORV_VERSION MATCHES "^[0-9][0-9]?[0-9]?[0-9]?\\.[0-9][0-9]?[0-9]?[0-9]?\\.[0-9][0-9]?[0-9]?[0-9]?$")
  message(FATAL_ERROR "CORV_VERSION must be x.y.z with 1 to 4 digits per group, not '${CORV_VERSION}'")
endif()
if(NOT CORV_NATIVE_TARGET MATCHES "^(windows-x64|macos-arm64|macos-x64)?$")
  message(FATAL_ERROR "CORV_NATIVE_TARGET must be windows-x64, macos-arm64, macos-x64 or empty, not '${CORV_NATIVE_TARGET}'")
endif()
if(NOT CORV_UPDATE_BASE MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/downloads/corvelle-native/$")
  message(FATAL_ERROR "CORV_UPDATE_BASE must be https://<host>[:port]/downloads/corvelle-native/, not '${CORV_UPDATE_BASE}'")
endif()
if(NOT CORV_DIAGNOSTICS_ENDPOINT STREQUAL "" AND
   NOT CORV_DIAGNOSTICS_ENDPOINT MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?/$")
  message(FATAL_ERROR "CORV_DIAGNOSTICS_ENDPOINT must be empty or an https:// URL ending in /, not '${CORV_DIAGNOSTICS_ENDPOINT}'")
endif()
if(NOT EXISTS "${CORV_CA_BUNDLE_SOURCE}")
  message(FATAL_ERROR "CORV_CA_BUNDLE_SOURCE '${CORV_CA_BUNDLE_SOURCE}' does not exist (install ca-certificates)")
endif()

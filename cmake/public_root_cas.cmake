# The public root CAs built into the crypto library: a source file generated
# at build time from the build machine's trust store. The Mozilla set of the
# ca-certificates package is preferred to the system bundle, which may also
# hold the build machine's own local CAs. Without either the list is empty.
set(TELLMAR_CA_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Directory of PEM files of the public root CAs to build in")
set(TELLMAR_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "PEM bundle of public root CAs, used when TELLMAR_CA_DIR has none")

set(public_root_ca_files)
if(IS_DIRECTORY "${TELLMAR_CA_DIR}")
  file(GLOB public_root_ca_files CONFIGURE_DEPENDS "${TELLMAR_CA_DIR}/*.crt")
endif()
if(NOT public_root_ca_files AND EXISTS "${TELLMAR_CA_BUNDLE}")
  set(public_root_ca_files "${TELLMAR_CA_BUNDLE}")
endif()
if(public_root_ca_files)
  list(SORT public_root_ca_files)
else()
  message(WARNING "No trust store found (${TELLMAR_CA_DIR}, ${TELLMAR_CA_BUNDLE}): "
                  "the program will trust no public root CA out of the box. "
                  "Install the package ca-certificates.")
endif()

set(public_root_cas_cpp "${CMAKE_BINARY_DIR}/generated/crypto/public_root_cas.cpp")
set(public_root_cas_list "${CMAKE_BINARY_DIR}/generated/crypto/public_root_cas.txt")
# The file list goes through a file rather than the command line, which
# would grow long with one argument per certificate.
string(REPLACE ";" "\n" public_root_ca_lines "${public_root_ca_files}")
file(CONFIGURE OUTPUT "${public_root_cas_list}" CONTENT "${public_root_ca_lines}\n" @ONLY)
add_custom_command(
  OUTPUT "${public_root_cas_cpp}"
  COMMAND ${CMAKE_COMMAND} -DLIST=${public_root_cas_list} -DOUT=${public_root_cas_cpp}
          -P "${CMAKE_SOURCE_DIR}/cmake/gen_public_root_cas.cmake"
  DEPENDS ${public_root_ca_files} "${public_root_cas_list}"
          "${CMAKE_SOURCE_DIR}/cmake/gen_public_root_cas.cmake"
  COMMENT "Generating the built-in public root CAs"
  VERBATIM)
target_sources(crypto PRIVATE "${public_root_cas_cpp}")

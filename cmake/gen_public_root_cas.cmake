# Writes OUT, a C++ source defining public_root_cas (crypto/public_root_cas.h):
# every PEM certificate block of the files listed in LIST, one per line, in
# the order of the list and of the blocks in each file. A block with any
# line that is not base64 is left out, so nothing but base64 and the two
# label lines reaches the string literals.
if(NOT DEFINED LIST OR NOT DEFINED OUT)
  message(FATAL_ERROR "usage: cmake -DLIST=<file list> -DOUT=<source> -P gen_public_root_cas.cmake")
endif()

file(STRINGS "${LIST}" files ENCODING UTF-8)
set(body "")
set(count 0)
foreach(file IN LISTS files)
  if(file STREQUAL "")
    continue()
  endif()
  file(STRINGS "${file}" lines)
  set(inside FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "-----BEGIN CERTIFICATE-----")
      set(inside TRUE)
      set(good TRUE)
      set(block "    \"-----BEGIN CERTIFICATE-----\\n\"\n")
    elseif(inside AND line STREQUAL "-----END CERTIFICATE-----")
      set(inside FALSE)
      if(good)
        get_filename_component(name "${file}" NAME)
        string(REGEX REPLACE "[^A-Za-z0-9_.()= -]" "_" name "${name}")
        string(APPEND body "    // ${name}\n${block}    \"-----END CERTIFICATE-----\\n\",\n")
        math(EXPR count "${count} + 1")
      else()
        message(WARNING "Left out a certificate of ${file} that is not plain PEM")
      endif()
    elseif(inside AND NOT line STREQUAL "")
      if(line MATCHES "^[A-Za-z0-9+/=]+$")
        string(APPEND block "    \"${line}\\n\"\n")
      else()
        set(good FALSE)
      endif()
    endif()
  endforeach()
endforeach()

set(text "// Generated at build time from the build machine's trust store; not to be
// edited or committed.
#include \"crypto/public_root_cas.h\"

const char* const public_root_cas[] = {
${body}    nullptr};
const int32_t public_root_cas_count = ${count};
")
# Unchanged content keeps the old file and its time stamp.
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${text}" @ONLY)

# Debian's hardening (dpkg-buildflags, hardening=+all) for builds whose
# caller gave no flags of their own: the program runs as root at boot and
# reads files in folders other users own. A package build passes
# dpkg-buildflags' CXXFLAGS, CPPFLAGS and LDFLAGS, which hold the same, and
# then nothing is added here.
include(CheckPIESupported)

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if("${CMAKE_CXX_FLAGS}" STREQUAL "")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # MinGW keeps the guard's run-time in a library of its own (libssp).
  if(WIN32)
    add_link_options(-fstack-protector-strong)
  endif()
  # Fortified calls need the optimizer, and the sanitizers check those
  # calls themselves. (Some compilers define a level of their own.)
  if(NOT TOLVARIN_SANITIZE)
    set(optimized $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_options("$<${optimized}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endif()

if("${CMAKE_EXE_LINKER_FLAGS}" STREQUAL "")
  if(WIN32)
    # The PE image's own: address randomisation and no executable data.
    add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
  else()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
endif()

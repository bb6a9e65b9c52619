# Runs at install time, after the values set by packaging/CMakeLists.txt.
# Makes the unit from the prefix of this install and installs it with the
# data directory it runs in.

# An install directory relative to the prefix, made absolute the way
# GNUInstallDirs does: state that belongs under /var stays there for /usr
# and for /opt packages.
function(tolvarin_absolute_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

function(tolvarin_state_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  elseif(CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$")
    set(${out} "/${dir}" PARENT_SCOPE)
  elseif(CMAKE_INSTALL_PREFIX MATCHES "^/opt/(.*)")
    set(${out} "/${dir}/opt/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

tolvarin_absolute_dir(bindir "${TOLVARIN_BINDIR}")
tolvarin_state_dir(statedir "${TOLVARIN_LOCALSTATEDIR}")
tolvarin_absolute_dir(unitdir "${TOLVARIN_UNIT_DIR}")
cmake_path(SET TOLVARIN_PROGRAM NORMALIZE "${bindir}/tolvarin")
cmake_path(SET TOLVARIN_DATA_DIR NORMALIZE "${statedir}/lib/tolvarin")

# One work file per destination, so installs that run at the same time
# (the packaging tests stage several at once) never share it.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(unit "${TOLVARIN_UNIT_WORK_DIR}/${key}/tolvarin.service")
configure_file("${TOLVARIN_UNIT_TEMPLATE}" "${unit}" @ONLY)

file(INSTALL DESTINATION "${unitdir}" TYPE FILE FILES "${unit}")
file(INSTALL DESTINATION "${TOLVARIN_DATA_DIR}" TYPE DIRECTORY FILES "")

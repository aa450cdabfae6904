# Runs the program with --version in an environment where starting the desktop part would fail:
# no display (and no platform named), no session bus, a home folder that cannot hold anything. The
# answer must be exactly "NAME VERSION" on standard output, nothing on standard error, exit 0;
# however the flag stands among other arguments.
# Usage: cmake -DPROGRAMM=path/to/klangor "-DERWARTET=Klangor 0.1" -P version.cmake
foreach(v DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
          XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME)
  unset(ENV{${v}})
endforeach()
# A file, not a folder: nothing can be created below it, not even by root.
set(ENV{HOME} /dev/null)

foreach(argumente "--version" "lied.mp3;--version")
  execute_process(COMMAND ${PROGRAMM} ${argumente}
                  RESULT_VARIABLE status OUTPUT_VARIABLE ausgabe ERROR_VARIABLE fehler TIMEOUT 30)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "klangor ${argumente}: exit status ${status}\n${fehler}")
  endif()
  if(NOT ausgabe STREQUAL "${ERWARTET}\n")
    message(FATAL_ERROR "klangor ${argumente}: printed \"${ausgabe}\", expected \"${ERWARTET}\"")
  endif()
  if(NOT fehler STREQUAL "")
    message(FATAL_ERROR "klangor ${argumente}: wrote to standard error:\n${fehler}")
  endif()
endforeach()
message(STATUS "klangor --version: ${ERWARTET}")

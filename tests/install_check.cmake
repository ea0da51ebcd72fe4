# The install rules: `cmake --install BUILD_DIR --prefix PREFIX` puts the
# program and its manual page under a fresh prefix; the program installed
# runs, and the page renders without a warning of groff's man macros and
# holds every command.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${output}${errors}")
endif()
foreach(installed bin/tarnwick share/man/man1/tarnwick.1)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${PREFIX}/${installed}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/tarnwick" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^tarnwick [0-9]+\\.[0-9]+\\.[0-9]+\n")
  message(FATAL_ERROR "the installed program does not run: ${status} ${version}")
endif()
execute_process(COMMAND groff -man -Tascii -ww -P-cbou "${PREFIX}/share/man/man1/tarnwick.1"
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "the manual page does not render cleanly (${status}): ${warnings}")
endif()
foreach(shown "tarnwick weigh" "tarnwick curves" "tarnwick assess" "--skip-footer" "EXIT STATUS")
  string(FIND "${page}" "${shown}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks '${shown}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")

# Solves the sample room as the demo does (zrrad -termp 95) in a folder of
# its own, for the tests that only read the solution:
#   cmake -DZRRAD=program -DSAMPLES=folder -DOUT=folder -DDAYLIGHT=ON|OFF [-DSTEPS=n] -P solve_sample.cmake
# With DAYLIGHT=ON the room is solved under the daylight settings that
# doc/preparation-files.md gives: a clear noon at the March equinox in London.
# With STEPS, it is solved for that many steps instead (zrrad -term n).
foreach(name ZRRAD SAMPLES OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "solve_sample.cmake: ${name} is not given")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SAMPLES}/downlight.ies ${SAMPLES}/floor.rgb DESTINATION ${OUT})
file(READ ${SAMPLES}/room.zm model)
if(DAYLIGHT)
  foreach(setting
      "Natural light is:On" "In/Out:In" "Latitude:51.5" "Longitude:0" "Day:80"
      "Daylight Savings Time:No" "Local Time:12" "Time Zone:0" "Sky Cover:0")
    string(REPLACE ":" ";" setting "${setting}")
    list(GET setting 0 key)
    list(GET setting 1 value)
    string(REGEX REPLACE "\n${key}: [^\n]*\n" "\n${key}: ${value}\n" changed "${model}")
    if(changed STREQUAL model AND NOT model MATCHES "\n${key}: ${value}\n")
      message(FATAL_ERROR "solve_sample.cmake: room.zm has no line for ${key}")
    endif()
    set(model "${changed}")
  endforeach()
endif()
file(WRITE ${OUT}/room.zm "${model}")

set(stop -termp 95)
if(DEFINED STEPS)
  set(stop -term ${STEPS})
endif()
execute_process(COMMAND ${ZRRAD} ${stop} room.zm WORKING_DIRECTORY ${OUT}
  INPUT_FILE /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(JOIN stop " " words)
  message(FATAL_ERROR "zrrad ${words} room.zm in ${OUT} ended with ${status}")
endif()

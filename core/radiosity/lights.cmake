# Light records, the light-kind registry, the binary light form and the
# pending and shot light lists.
target_sources(qvkiv PRIVATE light.cpp lightkinds.cpp lightfile.cpp lightlists.cpp lightpick.cpp)
qv_messages(qvmsg light.msg)

qv_test(radiosity_lights_test
  SOURCES tests/light_test.cpp tests/lightfile_test.cpp tests/lightlists_test.cpp
          tests/lightpick_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_lights_test catalogues)

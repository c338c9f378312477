# The PointLight, DirLight and GLLight kinds: set-up, operations, file
# records and the solution API's creators.
target_sources(qvkiv PRIVATE
  pointlight.cpp dirlight.cpp gllight.cpp lightkindcommon.cpp lightshadow.cpp)
qv_messages(qvmsg pointlights.msg)

qv_test(radiosity_pointlights_test
  SOURCES tests/pointlight_test.cpp tests/dirlight_test.cpp tests/gllight_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_pointlights_test catalogues)

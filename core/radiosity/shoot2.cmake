# Shooting, receiver refinement and the step driver.
target_sources(qvkiv PRIVATE shoot.cpp refine.cpp)
qv_messages(qvmsg shoot.msg)

qv_test(radiosity_shoot_test
  SOURCES tests/shoot_test.cpp tests/refine_test.cpp tests/progressive_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_shoot_test catalogues)

# Shooting, receiver refinement, the step driver and the ShootingPatch kind.
target_sources(qvkiv PRIVATE shoot.cpp refine.cpp spatch.cpp spatchwalk.cpp shotcull.cpp
  hiddenvertex.cpp)
qv_messages(qvmsg shoot.msg)

qv_test(radiosity_shoot_test
  SOURCES tests/shoot_test.cpp tests/refine_test.cpp tests/progressive_test.cpp
          tests/spatch_test.cpp tests/shotcull_test.cpp
  LINKS qvkiv)
# The texture tests' image reader serves the textured shooting patches.
target_include_directories(radiosity_shoot_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../render/tests
  ${CMAKE_SOURCE_DIR}/support/geom/tests)
add_dependencies(radiosity_shoot_test catalogues)

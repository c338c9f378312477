# Rays, intersection records, occluder trees and the occlusion queries.
target_sources(qvkiv PRIVATE ray.cpp occlelements.cpp occlbuild.cpp occltrees.cpp occlquery.cpp
                             raycount.cpp)
qv_messages(qvmsg occl.msg)

qv_test(radiosity_occl_test
  SOURCES tests/ray_test.cpp tests/occlelements_test.cpp tests/occltree_test.cpp
          tests/occlquery_test.cpp tests/occlrandom_test.cpp tests/occltexture_test.cpp
          tests/occlwalk_test.cpp
  LINKS qvkiv)
# The textured cases use the texture tests' fake image reader.
target_include_directories(radiosity_occl_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../render/tests)
add_dependencies(radiosity_occl_test catalogues)

# Rays, intersection records, occluder trees and the occlusion queries.
target_sources(qvkiv PRIVATE ray.cpp occlelements.cpp occlbuild.cpp occltrees.cpp occlquery.cpp)
qv_messages(qvmsg occl.msg)

qv_test(radiosity_occl_test
  SOURCES tests/ray_test.cpp tests/occlelements_test.cpp tests/occltree_test.cpp
          tests/occlquery_test.cpp tests/occlrandom_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_occl_test catalogues)

# The surface hierarchy and first hits through it.
target_sources(qvkiv PRIVATE surftree.cpp surftreehit.cpp)
qv_messages(qvmsg surftree.msg)

qv_test(radiosity_surftree_test
  SOURCES tests/surftree_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_surftree_test catalogues)

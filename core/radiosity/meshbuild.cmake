# The mesh builder: plane groups of polygons into solution surfaces and
# patches.
target_sources(qvkiv PRIVATE meshbuild.cpp meshindex.cpp meshimprove.cpp meshemit.cpp)

qv_test(radiosity_meshbuild_test
  SOURCES tests/meshbuild_test.cpp tests/meshbuild_property_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_meshbuild_test catalogues)

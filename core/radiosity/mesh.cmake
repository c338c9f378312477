# The solution mesh: element vertices and their references, surfaces,
# patches and element trees, evaluation at a surface point and the
# measures of a surface.
target_sources(qvkiv PRIVATE
  vertex.cpp vertexrefs.cpp
  meshpools.cpp meshcreate.cpp meshprepare.cpp
  elemeval.cpp measures.cpp)

qv_test(radiosity_mesh_test
  SOURCES tests/vertex_test.cpp tests/mesh_test.cpp tests/elemeval_test.cpp
          tests/measures_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_mesh_test catalogues)

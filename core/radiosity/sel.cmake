# The solution selection with its solution API entries, the overlap finder
# of the set-up's working polygons, and the triangle meshes for exporters.
target_sources(qvkiv PRIVATE solsel.cpp solselact.cpp solapisel.cpp overlap.cpp
                             faceiter.cpp facemesh.cpp)

qv_test(radiosity_selection_test SOURCES tests/selection_test.cpp LINKS qvkiv)
add_dependencies(radiosity_selection_test catalogues)

qv_test(radiosity_overlap_test SOURCES tests/overlap_test.cpp LINKS qvkiv)
add_dependencies(radiosity_overlap_test catalogues)

qv_test(radiosity_facemesh_test SOURCES tests/facemesh_test.cpp LINKS qvkiv)
add_dependencies(radiosity_facemesh_test catalogues)

# The surface list: the solution's surfaces, their cached sums and the
# choice of the next shooting patch.
target_sources(qvkiv PRIVATE surflist.cpp surflistshoot.cpp surflistattr.cpp surflistsums.cpp)

qv_test(radiosity_surflist_test SOURCES tests/surflist_test.cpp LINKS qvkiv)
add_dependencies(radiosity_surflist_test catalogues)

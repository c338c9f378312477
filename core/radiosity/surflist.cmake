# The surface list: the solution's surfaces, their cached sums and the
# choice of the next shooting patch.
target_sources(qvkiv PRIVATE surflist.cpp surflistshoot.cpp surflistattr.cpp surflistsums.cpp)

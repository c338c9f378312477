# The ray files of zrray and zrrayf: the header line as the driver reads it,
# then the rows through the core library's ray-file reader, whose source is
# compiled in (its row reader is not exported).
qv_fuzz_target(rayfile SOURCES rayfile_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/core/render/trace/tracerayfile.cpp
  LINKS qvkiv qvgeom qvutil
  INCLUDES ${CMAKE_SOURCE_DIR}/core/render/trace ${CMAKE_SOURCE_DIR}/tools/raydriver)

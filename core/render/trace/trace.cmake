# The ray tracer's shading: solid noise, the reflection model, shading runs
# and ray colours, the screen grid, the material preview, the image rows
# with their ray files and the display colour mapping of the samples.
# Included by the rendering folder's CMakeLists.txt.
set(trace_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(qvkiv PRIVATE
  ${trace_dir}/noise.cpp ${trace_dir}/shadeterms.cpp ${trace_dir}/shadematerial.cpp ${trace_dir}/shade.cpp
  ${trace_dir}/shadefull.cpp ${trace_dir}/shadepane.cpp ${trace_dir}/shadegl.cpp ${trace_dir}/screengrid.cpp ${trace_dir}/preview.cpp
  ${trace_dir}/traceimage.cpp ${trace_dir}/tracerayfile.cpp ${trace_dir}/colormapping.cpp)
qv_messages(qvmsg ${trace_dir}/trace.msg)
target_include_directories(qvkiv PUBLIC ${trace_dir})

qv_test(trace_test
  SOURCES ${trace_dir}/tests/noise_test.cpp ${trace_dir}/tests/shadeterms_test.cpp
          ${trace_dir}/tests/preview_test.cpp
  LINKS qvkiv)
add_dependencies(trace_test catalogues)

# End to end on small solutions made with the engine.
qv_test(trace_shade_test
  SOURCES ${trace_dir}/tests/shade_test.cpp ${trace_dir}/tests/traceimage_test.cpp
  LINKS qvkiv)
target_link_libraries(trace_shade_test PRIVATE radiosity_test_fixtures)
add_dependencies(trace_shade_test catalogues)

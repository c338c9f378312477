# Entity drawing, light icons with their webs, highlights in their bracket,
# textured drawing, and the solution and model displays.
target_sources(qvkiv PRIVATE
  entitydraw.cpp lighticons.cpp lightwebs.cpp highlights.cpp highlightbracket.cpp texdraw.cpp
  displaypasses.cpp soldisplay.cpp modeldisplay.cpp)

qv_test(display_scene_test
  SOURCES tests/soldisplay_test.cpp tests/modeldisplay_test.cpp tests/texdraw_test.cpp
          tests/displaypasses_test.cpp
          tests/display_reset.cpp
  LINKS qvkiv ${QV_GL_LIBRARIES})
target_link_libraries(display_scene_test PRIVATE render_test_fixtures radiosity_test_fixtures)
target_compile_definitions(display_scene_test PRIVATE QV_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
add_dependencies(display_scene_test catalogues)

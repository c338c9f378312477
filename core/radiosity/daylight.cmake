# Daylight: the SunLight, SkyLight and WindowLight kinds, and the sun, sky
# and window entries of the light lists.
target_sources(qvkiv PRIVATE
  sunlight.cpp skylight.cpp windowlight.cpp windowlightwalk.cpp daylightlists.cpp)

qv_test(radiosity_daylight_test
  SOURCES tests/sunlight_test.cpp tests/skylight_test.cpp tests/windowlight_test.cpp
          tests/daylightlists_test.cpp tests/windowtexture_test.cpp
  LINKS qvkiv)
# Textured windows read their images through the texture tests' reader.
target_include_directories(radiosity_daylight_test
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../render/tests)
add_dependencies(radiosity_daylight_test catalogues)

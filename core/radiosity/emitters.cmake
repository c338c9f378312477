# Emitter patches and their visibility sampling, and the two light kinds
# built on them: AreaLight and LinearLight.
target_sources(qvkiv PRIVATE
  emitterpatch.cpp emitterff.cpp emittervis.cpp
  arealight.cpp arealightwalk.cpp arealightfile.cpp
  linearlight.cpp linearlightwalk.cpp linearlightfile.cpp)

qv_test(radiosity_emitters_test
  SOURCES tests/emitter_test.cpp tests/arealight_test.cpp tests/linearlight_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_emitters_test catalogues)

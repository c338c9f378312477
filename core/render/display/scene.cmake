# Entity, light-icon and textured drawing, and the solution and model displays.
target_sources(qvkiv PRIVATE
  entitydraw.cpp lighticons.cpp texdraw.cpp soldisplay.cpp modeldisplay.cpp)

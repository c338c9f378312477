# Shooting: the receiver being shot and the receiver refinement settings.
target_sources(qvkiv PRIVATE shootstate.cpp shadowray.cpp receiversettings.cpp progressive.cpp)

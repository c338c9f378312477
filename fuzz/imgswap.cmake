# imgswap run whole on an input image.
qv_fuzz_target(imgswap SOURCES imgswap_fuzz.cpp ${CMAKE_SOURCE_DIR}/tools/imgswap/imgswap.cpp
  LINKS qvutil INCLUDES ${CMAKE_SOURCE_DIR}/tools/imgswap ${CMAKE_SOURCE_DIR}/tools/common)

# Baking the lit solution into texture images: settings, images and edge
# fill, projections and texel rays, the baking operations and the baked
# material. Included by the rendering folder's CMakeLists.txt.
set(bake_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(qvkiv PRIVATE
  ${bake_dir}/m2timage.cpp ${bake_dir}/m2tsurfaces.cpp ${bake_dir}/m2tprojection.cpp
  ${bake_dir}/m2tray.cpp ${bake_dir}/m2tbake.cpp ${bake_dir}/m2tname.cpp)
qv_messages(qvmsg ${bake_dir}/bake.msg)
target_include_directories(qvkiv PUBLIC ${bake_dir})

qv_test(bake_test
  SOURCES ${bake_dir}/tests/m2timage_test.cpp ${bake_dir}/tests/m2tray_test.cpp
          ${bake_dir}/tests/m2tbake_test.cpp
  LINKS qvkiv)
target_link_libraries(bake_test PRIVATE radiosity_test_fixtures)
add_dependencies(bake_test catalogues)

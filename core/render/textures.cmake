# Textures: records and tables, loading and upload, orientations, texel
# grids and lookups. Included by this folder's CMakeLists.txt.
target_sources(qvkiv PRIVATE
  texture.cpp textureimage.cpp texturehooks.cpp texturereader.cpp texturefind.cpp
  textureload.cpp texturepyramid.cpp texelgrid.cpp texelresample.cpp
  textureupload.cpp texturetablegl.cpp
  texturetable.cpp texturetablecopy.cpp texturetableentry.cpp texturetabletext.cpp
  texturetablebinary.cpp textwords.cpp
  texorient.cpp texorientfit.cpp texturelookup.cpp texturemix.cpp
  texorientsurface.cpp texorienthash.cpp texorienttext.cpp)
qv_messages(qvmsg texture.msg)

qv_test(texture_test
  SOURCES tests/texelgrid_test.cpp tests/texture_test.cpp tests/texturetablefile_test.cpp
          tests/textureload_test.cpp tests/textureupload_test.cpp
          tests/texorient_test.cpp tests/texturelookup_test.cpp
          tests/texorientstore_test.cpp tests/texturereader_test.cpp
  LINKS qvkiv)
add_dependencies(texture_test catalogues)

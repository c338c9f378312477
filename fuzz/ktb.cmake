# The drawing-exchange reader, straight through its entry and through the
# importer plug-in's Import after a scripted dialog (the plug-in's sources
# are compiled in, beside the reader's objects they share).
qv_fuzz_target(ktb SOURCES ktb_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/plugins/ktb/ktbplugin.cpp ${CMAKE_SOURCE_DIR}/plugins/ktb/ktbimportdlg.cpp
  ${CMAKE_SOURCE_DIR}/plugins/ktb/ktbtable.cpp
  LINKS ktbreader qvplugin qvkiv qvgeom qvutil qvcolor qvframework)

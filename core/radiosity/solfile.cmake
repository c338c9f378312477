# The solution file: its header, sections and surface records, and the
# solution API's entries that write, read and merge it.
target_sources(qvkiv PRIVATE
  solfileheader.cpp solfilewrite.cpp solfileread.cpp solfilemerge.cpp
  solfilesurfwrite.cpp solfilesurfread.cpp solapifile.cpp)
qv_messages(qvmsg solfile.msg)

# The stand-alone reader's byte builders and test host serve as a second
# reading of the format: files of older versions, and a check that the
# reader reads what the writer writes.
set(solfile_reader_fixtures
  ${CMAKE_SOURCE_DIR}/reader/tests/solwriter.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/standard.cpp
  ${CMAKE_SOURCE_DIR}/reader/tests/testhost.cpp)
qv_test(radiosity_solfile_test
  SOURCES tests/solfile_test.cpp tests/solfile_read_test.cpp tests/solfile_write_test.cpp ${solfile_reader_fixtures}
  LINKS qvkiv zrrd)
target_include_directories(radiosity_solfile_test PRIVATE ${CMAKE_SOURCE_DIR}/reader/tests)
add_dependencies(radiosity_solfile_test catalogues)


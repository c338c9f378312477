# The solution file: its header, sections and surface records, written and
# read (and merged) by the solution API.
target_sources(qvkiv PRIVATE
  solfileheader.cpp solfilewrite.cpp solfileread.cpp solfilemerge.cpp
  solfilesurfwrite.cpp solfilesurfread.cpp)
qv_messages(qvmsg solfile.msg)

qv_test(radiosity_solfile_test
  SOURCES tests/solfile_test.cpp
  LINKS qvkiv)
add_dependencies(radiosity_solfile_test catalogues)

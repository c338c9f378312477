# Shared helpers for the project's targets.

# qv_library(name SOURCES... LINKS...) : a shared library named lib<name>.so
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC qvbase ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
endfunction()

# qv_program(name SOURCES... LINKS...) : a program in bin/ that finds lib/ beside it
function(qv_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qvbase ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "\$ORIGIN/../lib" INSTALL_RPATH "\$ORIGIN/../lib")
endfunction()

# Seconds after which a test counts as hung and fails; a whole test program
# run at once has longer (the programs' own tests, run whole twice over on a
# busy machine, took more than 900 s without hanging).
set(QV_TEST_TIMEOUT 300)
set(QV_WHOLE_TEST_TIMEOUT 1800)

# Tests start with no registry files (a test points these at its own files),
# and out-of-memory paths get null under AddressSanitizer.
set(QV_TEST_ENVIRONMENT
  QV_REGISTRY_MACHINE=/nonexistent/machine.reg
  QV_REGISTRY_USER=/nonexistent/user.reg
  ASAN_OPTIONS=allocator_may_return_null=1
  LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0)

# What every test program is compiled with; the host of the shared precompiled
# header gets the same, so that every program can use it.
function(qv_test_settings name)
  target_link_libraries(${name} PRIVATE qvbase qvtesting GTest::gtest GTest::gtest_main)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:qvtestenv>)
  # The build folder is found at run time (qvtest.h), so that test objects do
  # not depend on it.
  target_compile_definitions(${name} PRIVATE QV_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  # Optimised, GCC 12 warns falsely of overflows in the std::string code the
  # tests inline (string concatenation, vectors of strings; fixed in GCC 13).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict>")
  endif()
endfunction()

# qv_test_pch_host(name SOURCE) : the program that compiles GoogleTest's
# precompiled header once for every test program (qv_test reuses it). A
# program, not a library, so that it is compiled with the programs' flags.
function(qv_test_pch_host name source)
  add_executable(${name} ${source})
  qv_test_settings(${name})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <qvtest.h>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
  set_property(GLOBAL PROPERTY QV_TEST_PCH_HOST ${name})
endfunction()

# qv_test(name SOURCES... LINKS...) : a GoogleTest program, one CTest test per case
# (and one for the whole program shuffled with QV_TEST_SHUFFLED)
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  qv_test_settings(${name})
  # Every test file includes GoogleTest: its header is compiled once for all.
  get_property(pch_host GLOBAL PROPERTY QV_TEST_PCH_HOST)
  target_precompile_headers(${name} REUSE_FROM ${pch_host})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test files share most of their headers: compiled together in batches,
  # each header is parsed once a batch rather than once a file.
  if(QV_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${QV_TEST_UNITY_BATCH})
    # GCC takes a batch's files for headers and warns of fixtures in their
    # anonymous namespaces; each file is still compiled only once.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # Each test carries its program as a label, so a run can pick programs (ctest -L),
  # and fails after QV_TEST_TIMEOUT seconds rather than hold up the run.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT ${QV_TEST_TIMEOUT})
  # The environment of every test, set as the tests' ENVIRONMENT by a file that
  # CTest reads after the discovered tests (gtest_discover_tests would split the
  # list into separate properties); with it the COST that qv_test_cost gives,
  # and the set-up tests and environment that qv_test_solved_room gives.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  set(cost "$<TARGET_PROPERTY:${name},QV_TEST_COST>")
  set(fixture "$<TARGET_PROPERTY:${name},QV_TEST_FIXTURE>")
  set(environment "${QV_TEST_ENVIRONMENT}$<$<BOOL:${fixture}>:;$<TARGET_PROPERTY:${name},QV_TEST_FIXTURE_ENVIRONMENT>>")
  string(CONFIGURE [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT [==[@environment@]==]
    $<$<BOOL:@cost@>:COST @cost@> $<$<BOOL:@fixture@>:FIXTURES_REQUIRED "@fixture@">)
endif()
]=] env_content @ONLY)
  file(GENERATE OUTPUT ${env_file} CONTENT "${env_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  # With QV_TEST_SHUFFLED, the whole program once more, twice over in
  # shuffled orders (the seeds are in the output): a test that passes only in
  # a process of its own, only after another one, or only once per process
  # fails there. The cases qv_shuffled_skip names are left out of it.
  if(QV_TEST_SHUFFLED)
    set(skip "$<TARGET_PROPERTY:${name},QV_SHUFFLED_SKIP>")
    add_test(NAME ${name}_shuffled COMMAND ${name} --gtest_shuffle --gtest_repeat=2
      "--gtest_filter=$<IF:$<STREQUAL:${skip},>,*,-$<JOIN:${skip},:>>")
    # Started first (a high cost): a whole program started last would
    # hold up the end of a run that has no timings of its own yet.
    set_tests_properties(${name}_shuffled PROPERTIES LABELS "${name};shuffled"
      TIMEOUT ${QV_WHOLE_TEST_TIMEOUT} COST 1000 ENVIRONMENT "${environment}" FIXTURES_REQUIRED "${fixture}")
  endif()
endfunction()

# qv_test_cost(name SECONDS) : the rough time of one of program name's tests.
# CTest starts the costliest tests first once it has timings of its own; a
# fresh build has none, and a program of long tests started last would leave
# one core running it alone at the end of the run.
function(qv_test_cost name seconds)
  set_property(TARGET ${name} PROPERTY QV_TEST_COST ${seconds})
endfunction()

# qv_test_solved_room(name STEPS...) : program name's tests find the sample
# room solved for each count of steps in a folder that set-up tests fill
# once a run (qvsolvedroom.h), instead of solving it for every test.
set(QV_SOLVED_ROOMS ${CMAKE_BINARY_DIR}/tests/solved-rooms)
function(qv_test_solved_room name)
  cmake_parse_arguments(ARG "" "" "STEPS" ${ARGN})
  foreach(steps IN LISTS ARG_STEPS)
    set_property(TARGET ${name} APPEND PROPERTY QV_TEST_FIXTURE solved_room_${steps})
  endforeach()
  set_property(TARGET ${name} PROPERTY QV_TEST_FIXTURE_ENVIRONMENT QV_SOLVED_ROOMS=${QV_SOLVED_ROOMS})
  get_property(counts GLOBAL PROPERTY QV_SOLVED_ROOM_STEPS)
  list(APPEND counts ${ARG_STEPS})
  list(REMOVE_DUPLICATES counts)
  set_property(GLOBAL PROPERTY QV_SOLVED_ROOM_STEPS ${counts})
endfunction()

# The set-up tests of qv_test_solved_room, one for each count of steps; with
# every program's counts given, before the tests run (zrrad must exist).
function(qv_solved_room_setups)
  get_property(counts GLOBAL PROPERTY QV_SOLVED_ROOM_STEPS)
  foreach(steps IN LISTS counts)
    add_test(NAME solve_room_${steps}_steps
      COMMAND ${CMAKE_COMMAND} -DZRRAD=$<TARGET_FILE:zrrad> -DSAMPLES=${CMAKE_SOURCE_DIR}/samples
        -DOUT=${QV_SOLVED_ROOMS}/term${steps} -DDAYLIGHT=OFF -DSTEPS=${steps}
        -P ${CMAKE_SOURCE_DIR}/samples/tests/solve_sample.cmake)
    # Started first: every test of the programs waits for them.
    set_tests_properties(solve_room_${steps}_steps PROPERTIES FIXTURES_SETUP solved_room_${steps}
      COST 2000 TIMEOUT ${QV_TEST_TIMEOUT} ENVIRONMENT "${QV_TEST_ENVIRONMENT}")
  endforeach()
endfunction()

# qv_hot_sources(folders...) : QV_HOT_COMPILE_OPTIONS on the sources of every
# library and program under these folders of the tree (not their tests).
function(qv_hot_sources)
  if(NOT QV_HOT_COMPILE_OPTIONS)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "LIBRARY$|^EXECUTABLE$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(base ${target} SOURCE_DIR)
      set(hot)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${base})
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
        if(relative MATCHES "/tests/")
          continue()
        endif()
        foreach(folder IN LISTS ARGN)
          if(relative MATCHES "^${folder}/")
            list(APPEND hot ${path})
            break()
          endif()
        endforeach()
      endforeach()
      if(hot)
        set_source_files_properties(${hot} TARGET_DIRECTORY ${target}
          PROPERTIES COMPILE_OPTIONS "${QV_HOT_COMPILE_OPTIONS}")
      endif()
    endforeach()
  endwhile()
endfunction()

# qv_shuffled_skip(name PATTERNS...) : leaves the cases that the GoogleTest
# patterns match out of program name's shuffled run. For the heaviest cases
# of the heaviest programs only: they still run one by one, and the rest of
# the program, shuffled twice over, still shows whether a test depends on
# the order or on running once per process (each such case runs its
# program in processes of its own, which hold nothing over between tests).
function(qv_shuffled_skip name)
  set_property(TARGET ${name} APPEND PROPERTY QV_SHUFFLED_SKIP ${ARGN})
endfunction()

# OpenGL off-screen: OSMesa must come before GLU on every GL-using link line.
# The libraries and programs do not link them: they load them by their
# sonames at their first OpenGL call (support/glcalls); tests that make
# contexts of their own link them.
find_library(QV_OSMESA_LIBRARY OSMesa REQUIRED)
find_library(QV_GLU_LIBRARY GLU REQUIRED)
set(QV_GL_LIBRARIES ${QV_OSMESA_LIBRARY} ${QV_GLU_LIBRARY})

# The name the loader finds a library by: its soname, else its file name.
function(qv_soname library out)
  get_filename_component(name ${library} NAME)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME +([^ \n]+)")
      set(name ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()
qv_soname(${QV_OSMESA_LIBRARY} QV_OSMESA_SONAME)
qv_soname(${QV_GLU_LIBRARY} QV_GLU_SONAME)

# qv_messages(key file...) : add message-text fragments to catalogue <key>.
# Each module keeps its own fragment so that modules add texts without
# touching one shared file.
function(qv_messages key)
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QV_CATALOGUE_${key} ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QV_CATALOGUE_KEYS ${key})
endfunction()

# Concatenates every catalogue's fragments into lib/<key>.dll.
function(qv_build_catalogues)
  get_property(keys GLOBAL PROPERTY QV_CATALOGUE_KEYS)
  list(REMOVE_DUPLICATES keys)
  set(outputs)
  foreach(key ${keys})
    get_property(frags GLOBAL PROPERTY QV_CATALOGUE_${key})
    set(out ${QV_LIB_DIR}/${key}.dll)
    add_custom_command(OUTPUT ${out}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/catalogue.py build ${out} ${frags}
      DEPENDS ${frags} ${CMAKE_SOURCE_DIR}/scripts/catalogue.py
      COMMENT "Message catalogue ${key}")
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(catalogues ALL DEPENDS ${outputs})
  # The call-site check reads sources and catalogue fragments directly.
  set(args)
  foreach(key ${keys})
    get_property(frags GLOBAL PROPERTY QV_CATALOGUE_${key})
    string(JOIN "," fraglist ${frags})
    list(APPEND args --catalogue "${key}=${fraglist}")
  endforeach()
  add_test(NAME catalogue_call_sites
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/catalogue.py check
      --root ${CMAKE_SOURCE_DIR} ${args})
  set_tests_properties(catalogue_call_sites PROPERTIES TIMEOUT ${QV_TEST_TIMEOUT})
endfunction()

# Adds every child folder of the current one that has a CMakeLists.txt.
function(qv_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The fuzz build (scripts/fuzz) compiles with clang, the ordinary build with
# GCC: code that only one of them takes would break the other unnoticed.
# qv_clang_check(target SOURCES...) : a test that clang parses the sources with
# the target's include folders and definitions, when clang++ is installed and
# is not the build's own compiler.
find_program(QV_CLANGXX NAMES clang++)
# Without the checks, one test says so (as skipped, with the reason) so that a
# run shows what it did not check.
set(QV_CLANG_CHECK_SKIPPED)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QV_CLANG_CHECK_SKIPPED "the build's own compiler is clang, which compiles every source")
  message(STATUS "The clang_compiles_* tests are not registered: ${QV_CLANG_CHECK_SKIPPED}.")
elseif(NOT QV_CLANGXX)
  set(QV_CLANG_CHECK_SKIPPED "clang++ was not found when the build was configured: install clang and configure again")
  message(WARNING "The clang_compiles_* tests are not registered: ${QV_CLANG_CHECK_SKIPPED}.")
endif()
if(QV_CLANG_CHECK_SKIPPED)
  add_test(NAME clang_compiles_skipped
    COMMAND ${CMAKE_COMMAND} -E echo "clang_compiles_* skipped: ${QV_CLANG_CHECK_SKIPPED}.")
  set_tests_properties(clang_compiles_skipped PROPERTIES LABELS clang_check
    SKIP_REGULAR_EXPRESSION "clang_compiles_[*] skipped: ")
endif()
function(qv_clang_check target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(QV_CLANG_CHECK_SKIPPED)
    return()
  endif()
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${path})
  endforeach()
  # The lists reach clang as words of a response file, each quoted.
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(flags ${CMAKE_BINARY_DIR}/clangcheck/${target}.rsp)
  file(GENERATE OUTPUT ${flags} CONTENT "-std=c++${CMAKE_CXX_STANDARD}
$<$<BOOL:${includes}>:'-I$<JOIN:${includes},'\n'-I>'\n>$<$<BOOL:${definitions}>:'-D$<JOIN:${definitions},'\n'-D>'\n>")
  add_test(NAME clang_compiles_${target} COMMAND ${QV_CLANGXX} @${flags} -fsyntax-only ${sources})
  set_tests_properties(clang_compiles_${target} PROPERTIES LABELS clang_check
    TIMEOUT ${QV_TEST_TIMEOUT})
endfunction()

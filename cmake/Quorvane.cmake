# qv_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QPA <platform>])
# Builds one GoogleTest program and registers it with CTest as one test.
# Tests run with the offscreen Qt platform (or the QPA one, e.g. minimal, where
# boxes and modal forms show for real and nobody answers them by default), their working folder in the build
# tree and QV_ARTIFACT_DIR naming where they may leave PNGs and other output;
# each program gets a registry file and a drive root of its own, so tests
# never touch the user's.
function(qv_add_test name)
  cmake_parse_arguments(T "" "QPA" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_QPA)
    set(T_QPA offscreen)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QV_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${T_QPA};QV_ARTIFACT_DIR=${PROJECT_BINARY_DIR}/artifacts;QV_REGISTRY_FILE=${CMAKE_CURRENT_BINARY_DIR}/${name}.reg;QV_DRIVE_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}_drive"
    LABELS "unit;${T_LABELS}"
    TIMEOUT 600)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/artifacts)
endfunction()

# qv_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
# A libFuzzer target, built only with QV_FUZZ (clang), run for a bounded time by ctest.
function(qv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seeds "")
  if(F_CORPUS)
    set(seeds ${F_CORPUS})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            $<TARGET_FILE:${name}> -max_total_time=${QV_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=4096
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${work} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 600)
  file(MAKE_DIRECTORY ${work})
endfunction()

# qv_instrument_libraries_for_fuzzing()
# With QV_FUZZ, every library of the tree is built with libFuzzer's coverage
# instrumentation, so each fuzz target is guided by the code it drives and not
# only by its own source. Called once, after every subdirectory was added.
function(qv_instrument_libraries_for_fuzzing)
  if(NOT QV_FUZZ)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endforeach()
  endwhile()
endfunction()

# Helpers shared by every area's CMakeLists.txt.

# quarvend_area(<name> [DEPS <targets...>])
# A static library `q_<name>` from every .cpp in the calling folder (an empty one
# while the folder has none yet). Include paths are rooted at src/. In the fuzz build it
# also checks implicit conversions that change a value: the program's code is clean of
# them, while the char-to-byte copies of the tools, the tests and the standard library's
# headers are intended.
function(quarvend_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(q_${name} STATIC ${sources})
  target_include_directories(q_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(q_${name} PUBLIC ${A_DEPS})
  if(QUARVEND_FUZZ)
    target_compile_options(q_${name} PRIVATE -fsanitize=implicit-conversion
                           -fno-sanitize-recover=implicit-conversion
                           -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/sanitize/system_headers.ignore)
  endif()
endfunction()

# quarvend_test(<name> [DEPS <targets...>])
# One GoogleTest executable `test_<name>` from every .cpp in the calling folder,
# run through CTest headless, from a scratch folder of its own.
function(quarvend_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} quarvend_test_main GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    QUARVEND_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUARVEND_GAME_DIR="${QUARVEND_GAME_DIR}")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work_${name})
  file(MAKE_DIRECTORY ${work})
  # Headless for listing and for running: the program's static start-up already opens
  # audio and may touch video.
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${work}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
endfunction()

# quarvend_bench(<name> [DEPS <targets...>]): Google Benchmark program `bench_<name>`.
function(quarvend_bench name)
  if(QUARVEND_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# quarvend_fuzz(<name> <source> [DEPS <targets...>]): libFuzzer target `fuzz_<name>`,
# built only in the fuzz build (clang, QUARVEND_FUZZ=ON).
function(quarvend_fuzz name source)
  if(NOT QUARVEND_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QUARVEND_FUZZ_TARGETS fuzz_${name})
endfunction()

# One static library per source folder. Sources are globbed so that a new file needs no edit here.
# A folder with no sources yet becomes an interface library, so its dependants still link.
function(orlo_library name dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN} m)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN} m)
  endif()
endfunction()

# One GoogleTest executable per test folder, linked with the given libraries.
function(orlo_test_dir name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  # Every test program runs in a scratch directory of its own (support/scratch_working_directory.cpp).
  add_executable(${name} ${_src} ${CMAKE_CURRENT_SOURCE_DIR}/support/scratch_working_directory.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    ORLO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ORLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORLO_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  # Test names are the cases' own names (no parameter dumps). The time-outs only turn a hang into a
  # failure: the sanitizer build runs 5-25 times slower than the normal one (the noisy benzene CI
  # response cases take 13 s and 320 s), a loaded machine several times slower again.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 600 NO_PRETTY_VALUES PROPERTIES TIMEOUT 2400)
endfunction()

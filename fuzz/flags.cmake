# Compile flags of the fuzzing build: every library gets libFuzzer's coverage instrumentation,
# AddressSanitizer and UndefinedBehaviorSanitizer (a UB report stops the run). Clang only.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORLO_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# In a fuzz target exit() unwinds back to the harness as an exception (fuzz/harness.cpp). Where a
# call of exit() is inlined into a function that owns a buffer, the caller's cleanup is skipped
# (exit() is noexcept to the compiler) and the buffer leaks, input after input: the receivers'
# common pulls end the process that way, so they stay out of line here.
set_source_files_properties(src/semiempirical/frame/recv_common.cpp PROPERTIES COMPILE_OPTIONS -fno-inline)

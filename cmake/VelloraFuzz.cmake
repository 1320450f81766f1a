# The fuzz build: every object, the framework's modules included, is
# compiled with the address and undefined-behaviour checkers and with the
# coverage that libFuzzer steers by; the targets link libFuzzer's own main.
# It takes clang (configure with CC=clang CXX=clang++).

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz build needs clang: configure it with CC=clang CXX=clang++")
endif()

# Light optimisation with line tables: fast to build, fast enough to run,
# and every report names its source lines.
set(CMAKE_C_FLAGS_RELEASE "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)

set(VELLORA_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fsanitize=fuzzer-no-link ${VELLORA_SANITIZERS} -fno-omit-frame-pointer)
add_link_options(${VELLORA_SANITIZERS})

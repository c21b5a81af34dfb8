# Cross build for macOS 11 and later with Zig: its clang, the macOS headers
# and library stubs it ships, its linker (which signs arm64 code ad hoc).
# One architecture per build; scripts/build-macos.sh joins the two.
#
#   -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos-toolchain.cmake
#   -DCLAUDE_SETUP_ZIG=/path/to/zig -DCLAUDE_SETUP_MACOS_ARCH=arm64|x86_64
#   -DCLAUDE_SETUP_LLVM_AR=/path/to/llvm-ar -DCLAUDE_SETUP_LLVM_RANLIB=/path/to/llvm-ranlib
#
# LLVM's archiver writes the Mach-O archive format for Mach-O objects; the
# script finds it under whatever version suffix this machine's LLVM has.
#
# Zig links its own libc++ into the program; a build with Apple's clang links
# the system's.

# The checks that CMake compiles in projects of their own need these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     CLAUDE_SETUP_ZIG CLAUDE_SETUP_MACOS_ARCH CLAUDE_SETUP_LLVM_AR CLAUDE_SETUP_LLVM_RANLIB)

if(NOT CLAUDE_SETUP_ZIG)
  message(FATAL_ERROR "zig-macos-toolchain: set CLAUDE_SETUP_ZIG to the zig executable")
endif()
if(NOT CLAUDE_SETUP_LLVM_AR OR NOT CLAUDE_SETUP_LLVM_RANLIB)
  message(FATAL_ERROR "zig-macos-toolchain: set CLAUDE_SETUP_LLVM_AR and CLAUDE_SETUP_LLVM_RANLIB to LLVM's llvm-ar and llvm-ranlib")
endif()
if(CLAUDE_SETUP_MACOS_ARCH STREQUAL "arm64")
  set(_zig_arch aarch64)
elseif(CLAUDE_SETUP_MACOS_ARCH STREQUAL "x86_64")
  set(_zig_arch x86_64)
else()
  message(FATAL_ERROR "zig-macos-toolchain: CLAUDE_SETUP_MACOS_ARCH must be arm64 or x86_64")
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)  # the Darwin of macOS 11
set(CMAKE_SYSTEM_PROCESSOR ${CLAUDE_SETUP_MACOS_ARCH})

set(_zig_target ${_zig_arch}-macos.11.0)
set(CMAKE_C_COMPILER "${CLAUDE_SETUP_ZIG}" cc -target ${_zig_target})
set(CMAKE_CXX_COMPILER "${CLAUDE_SETUP_ZIG}" c++ -target ${_zig_target})
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake")
set(CMAKE_AR "${CLAUDE_SETUP_LLVM_AR}" CACHE FILEPATH "LLVM's archiver" FORCE)
set(CMAKE_RANLIB "${CLAUDE_SETUP_LLVM_RANLIB}" CACHE FILEPATH "LLVM's ranlib" FORCE)

# Libraries and headers come from Zig's macOS files and the project's link
# stubs, never from this machine: left alone, FindIconv would take the host's
# /usr/include and put it on every compile line.
get_filename_component(_zig_dir "${CLAUDE_SETUP_ZIG}" DIRECTORY)
set(_zig_macos_include "${_zig_dir}/lib/libc/include/any-macos-any")
set(CMAKE_FIND_ROOT_PATH "${CMAKE_CURRENT_LIST_DIR}/macos-link-stubs" "${_zig_macos_include}")
set(CMAKE_INCLUDE_PATH "${_zig_macos_include}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

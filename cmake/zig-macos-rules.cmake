# Loaded after CMake's rules for Apple's clang (see zig-macos-toolchain.cmake):
# Zig's linker takes no -v, so CMake asks the compiler alone where it looks
# for headers, and then leaves those folders off the compile lines.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")

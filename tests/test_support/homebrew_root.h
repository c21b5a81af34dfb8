// The end-to-end build of the program looks for brew at standard locations
// inside E2E_HOMEBREW_ROOT, a tree of the build directory that every test
// process shares. A test that puts tools there holds the tree exclusively and
// finds it empty; every run of the program holds it shared, so no other test's
// run ever sees those tools.
#pragma once

#include <string>

namespace test_support {

// Exclusive use of the tree for a test's lifetime.
class HomebrewRoot {
 public:
  HomebrewRoot();   // waits for the lock, then empties the tree
  ~HomebrewRoot();  // empties the tree and lets go
  HomebrewRoot(const HomebrewRoot&) = delete;
  HomebrewRoot& operator=(const HomebrewRoot&) = delete;

  // The two standard prefixes, in the order the program tries them.
  static std::string apple_silicon_prefix();  // <root>/opt/homebrew
  static std::string intel_prefix();          // <root>/usr/local

 private:
  int lock_fd_ = -1;
};

// Shared use while one run of the program lasts; nothing when this process
// already holds the tree exclusively.
class SharedHomebrewRoot {
 public:
  SharedHomebrewRoot();
  ~SharedHomebrewRoot();
  SharedHomebrewRoot(const SharedHomebrewRoot&) = delete;
  SharedHomebrewRoot& operator=(const SharedHomebrewRoot&) = delete;

 private:
  int lock_fd_ = -1;
};

}  // namespace test_support

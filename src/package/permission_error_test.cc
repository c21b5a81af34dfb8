#include "package/permission_error.h"

#include <gtest/gtest.h>

#include <string>

namespace claude_setup {
namespace {

struct Case {
  const char* name;
  std::string text;
  bool permission;
};

TEST(NamesPermissionError, WholeWordsOnly) {
  const Case cases[] = {
      {"old npm form", "npm ERR! code EACCES\nnpm ERR! syscall mkdir", true},
      {"new npm form", "npm error code EPERM\nnpm error syscall rename", true},
      {"node's own message", "Error: EACCES: permission denied, mkdir '/usr/local/lib/node_modules'", true},
      {"at the very start", "EPERM", true},
      {"in parentheses", "failed (EACCES)", true},
      {"after a tab, before a line end", "npm error errno\tEPERM\r\n", true},
      {"a later occurrence counts", "EPERMS then EPERM", true},
      {"DNS failure", "npm error code ENOTFOUND\nnpm error network request failed", false},
      {"timeout", "npm error code ETIMEDOUT", false},
      {"plain failure", "npm error A complete log of this run can be found in: /x/_logs/debug-0.log", false},
      {"empty", "", false},
      {"longer word", "EACCESS denied", false},
      {"prefixed word", "XEPERM", false},
      {"digit after", "EPERM2", false},
      {"underscore after", "EACCES_x", false},
      {"underscore before", "_EPERM", false},
      {"lower case is not npm's", "eacces", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_permission_error(c.text), c.permission) << c.name;
  }
}

}  // namespace
}  // namespace claude_setup

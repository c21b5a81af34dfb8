/*
 * Tests names_permission_error on npm error text: the first suite gives codes tied to a file,
 * through a path line, a file syscall or node's message, and expects true; the second gives
 * network calls, codes alone and codes that are not whole words, and expects false.
 */
#include "package/permission_error.h"

#include <gtest/gtest.h>

#include <string>

namespace claude_setup {
namespace {

// One input to names_permission_error, with a label printed on failure and the expected answer.
struct Case {
  const char* name;
  std::string text;
  bool permission;
};

// A tab before and a carriage return after the code still bound it as a whole word, and
// leading_word stops the call name at the "\r".
TEST(NamesPermissionError, CodeOnAFile) {
  // The last case shows that a non-word hit such as "EPERMS" is skipped while the later whole-word
  // code still counts.
  const Case cases[] = {
      {"old npm form, syscall", "npm ERR! code EACCES\nnpm ERR! syscall mkdir", true},
      {"old npm form, path only", "npm ERR! code EPERM\nnpm ERR! errno -1\nnpm ERR! path /usr/local/lib", true},
      {"new npm form, syscall", "npm error code EPERM\nnpm error syscall rename", true},
      {"new npm form, path only", "npm error code EACCES\nnpm error path /usr/local/lib/node_modules", true},
      {"the error object's keys", "npm error code EPERM\nnpm error   syscall: 'copyfile',", true},
      {"node's own message", "Error: EACCES: permission denied, mkdir '/usr/local/lib/node_modules'", true},
      {"at the very start", "EPERM: operation not permitted, unlink '/usr/local/bin/claude'", true},
      {"after a tab, before a line end", "npm error errno\tEPERM\r\nnpm error syscall symlink\r\n", true},
      {"a later occurrence counts", "EPERMS then\nnpm error code EPERM\nnpm error syscall open", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_permission_error(c.text), c.permission) << c.name;
  }
}

// A firewall, a content filter or Screen Time refuses npm's connection with
// EPERM: mended neither by a prefix nor by sudo.
TEST(NamesPermissionError, CodeOnTheNetworkOrNowhere) {
  // Any network call named anywhere outweighs a file clue: the hint line about files and the
  // reason line's "connect EPERM" both end in false, and "syscall: 'connect'," yields the quoted
  // call.
  const Case cases[] = {
      {"new npm form, connect",
       "npm error code EPERM\nnpm error syscall connect\nnpm error errno EPERM\n"
       "npm error FetchError: request to http://127.0.0.1:9/x failed, reason: connect EPERM 127.0.0.1:9",
       false},
      {"old npm form, connect",
       "npm ERR! code EPERM\nnpm ERR! errno EPERM\nnpm ERR! syscall connect\n"
       "npm ERR! request to https://registry.example.invalid/x failed, reason: connect EPERM 104.16.0.35:443",
       false},
      {"only the reason names the call", "npm error code EPERM\nnpm error reason: connect EPERM 10.0.0.1:443", false},
      {"name lookup", "npm ERR! code EACCES\nnpm ERR! syscall getaddrinfo", false},
      {"the error object's keys", "npm error code EPERM\nnpm error   syscall: 'connect',", false},
      {"npm's hint about files does not make it one",
       "npm error code EPERM\nnpm error syscall connect\n"
       "npm error It is likely you do not have the permissions to access this file as the current user",
       false},
      {"a code alone names no file", "EPERM", false},
      {"in parentheses, alone", "failed (EACCES)", false},
      {"a path line without a code", "npm error code ENOENT\nnpm error path /usr/local/lib", false},
      {"DNS failure", "npm error code ENOTFOUND\nnpm error network request failed", false},
      {"timeout", "npm error code ETIMEDOUT", false},
      {"plain failure", "npm error A complete log of this run can be found in: /x/_logs/debug-0.log", false},
      {"empty", "", false},
      {"longer word", "EACCESS denied\nnpm error syscall mkdir", false},
      {"prefixed word", "XEPERM\nnpm error syscall mkdir", false},
      {"digit after", "EPERM2\nnpm error syscall mkdir", false},
      {"underscore after", "EACCES_x\nnpm error syscall mkdir", false},
      {"underscore before", "_EPERM\nnpm error syscall mkdir", false},
      {"lower case is not npm's", "eacces\nnpm error syscall mkdir", false},
  };
  // Word characters are letters, digits and the underscore, so "EPERM2", "_EPERM" and "EACCES_x"
  // are not the code, and matching is case sensitive.
  for (const Case& c : cases) {
    EXPECT_EQ(names_permission_error(c.text), c.permission) << c.name;
  }
}

}  // namespace
}  // namespace claude_setup

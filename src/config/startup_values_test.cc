#include "config/startup_values.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support/scoped_env.h"

namespace claude_setup {
namespace {

TEST(HomeDirectory, EnvironmentFirstThenThePasswordDatabase) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const std::string account_home = pw->pw_dir;
  ASSERT_FALSE(account_home.empty());

  const test_support::ScopedEnv restore("HOME");
  setenv("HOME", "/tmp/some-home", 1);
  EXPECT_EQ(current_home_directory(), "/tmp/some-home");
  // An empty HOME is no home: the key would end up in "/.zshrc".
  setenv("HOME", "", 1);
  EXPECT_EQ(current_home_directory(), account_home);
  unsetenv("HOME");
  EXPECT_EQ(current_home_directory(), account_home);
}

TEST(SharedPaths, FormedFromTheHomeWithOrWithoutATrailingSlash) {
  for (const std::string home : {"/Users/me", "/Users/me/"}) {
    fix_startup_values(home);
    const SharedPaths& p = shared_paths();
    EXPECT_EQ(p.ENV_ZSH, "/Users/me/.zshrc");
    EXPECT_EQ(p.ENV_BASH, "/Users/me/.bash_profile");
    EXPECT_EQ(p.BASH_LOGIN, "/Users/me/.bash_login");
    EXPECT_EQ(p.PROFILE, "/Users/me/.profile");
    EXPECT_EQ(p.NVM_DIR, "/Users/me/.nvm");
    EXPECT_EQ(p.USER_NPM_PREFIX, "/Users/me/.npm_packages");
    EXPECT_EQ(p.USER_NPM_BIN, "/Users/me/.npm_packages/bin");
  }
}

// zsh reads $ZDOTDIR/.zshrc instead of ~/.zshrc; a ZDOTDIR that zsh would
// resolve elsewhere, or that is the home itself, leaves ~/.zshrc.
TEST(SharedPaths, ZshFileFollowsZdotdir) {
  struct Case {
    const char* home;
    const char* zdotdir;
    const char* env_zsh;
  };
  const Case cases[] = {
      {"/Users/me", "", "/Users/me/.zshrc"},
      {"/Users/me", "/Users/me/.config/zsh", "/Users/me/.config/zsh/.zshrc"},
      {"/Users/me", "/Users/me/.config/zsh//", "/Users/me/.config/zsh/.zshrc"},
      {"/Users/me", "/Volumes/dots/zsh", "/Volumes/dots/zsh/.zshrc"},
      {"/Users/me", "/Users/me", "/Users/me/.zshrc"},
      {"/Users/me", "/Users/me/", "/Users/me/.zshrc"},
      {"/Users/me/", "/Users/me", "/Users/me/.zshrc"},
      {"/Users/me", ".config/zsh", "/Users/me/.zshrc"},
      {"/Users/me", "~/.config/zsh", "/Users/me/.zshrc"},
      {"/Users/me", "/", "/.zshrc"},
  };
  for (const Case& c : cases) {
    fix_startup_values(c.home, c.zdotdir);
    const SharedPaths& p = shared_paths();
    EXPECT_EQ(p.ENV_ZSH, c.env_zsh) << c.home << " " << c.zdotdir;
    // Nothing else moves with it.
    EXPECT_EQ(p.ENV_BASH, "/Users/me/.bash_profile") << c.zdotdir;
  }
}

}  // namespace
}  // namespace claude_setup

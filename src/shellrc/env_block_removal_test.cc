// Taking the environment block out of shell text: whole fenced spans first,
// the single block lines when no whole span is there.
#include "shellrc/env_block_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/startup_values.h"
#include "shellrc/env_block.h"
#include "shellrc/nvm_init.h"
#include "test_support/temp_dir.h"

namespace claude_setup {
namespace {

struct Case {
  std::string name;
  std::string input;
  std::string want;
  int count;
};

class RemoveEnvBlock : public ::testing::Test {
 protected:
  void SetUp() override { fix_startup_values(home_.path()); }

  const std::string& bin() const { return shared_paths().USER_NPM_BIN; }
  // What one install appends: a line feed, then the nine block lines.
  std::string block(const std::string& key = "sk-\"$k`\\") const {
    return build_env_block("https://relay.example", key, bin());
  }
  // Lines 2 to 8 of the block, as a file without its markers holds them.
  std::string unfenced_lines() const {
    const std::string b = block();
    const size_t from = b.find('\n', 1) + 1;
    const size_t to = b.find(MARKER_END);
    return b.substr(from, to - from);
  }
  static void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const auto [text, count] = _remove_env_block_from_text(c.input);
      EXPECT_EQ(text, c.want) << c.name;
      EXPECT_EQ(count, c.count) << c.name;
    }
  }

 private:
  test_support::TempDir home_;
};

TEST_F(RemoveEnvBlock, InstallThenRemovalLeavesOneLineFeedPerBlock) {
  const std::string t = "alias ll='ls -l'\nexport EDITOR=vim\n";
  check({
      {"file ending with a line feed", t + block(), t + "\n", 1},
      {"last line without a line feed", "export EDITOR=vim" + block(), "export EDITOR=vim\n", 1},
      {"no file before the install", block(), "\n", 1},
      {"two installs", t + block("one") + block("two"), t + "\n\n", 2},
      {"NVM lines after the block", t + block() + nvm_init_text(), t + "\n" + nvm_init_text(), 1},
      {"NVM lines between two blocks", t + block() + nvm_init_text() + block(), t + "\n" + nvm_init_text() + "\n", 2},
  });
}

TEST_F(RemoveEnvBlock, MarkerSpans) {
  const std::string& S = MARKER_START;
  const std::string& E = MARKER_END;
  const std::string key_line = "export ANTHROPIC_API_KEY=\"k\"\n";
  // Split inside the start marker: removing the span joins the halves into a
  // new start marker, which is not looked at again.
  const std::string head = S.substr(0, 10);
  const std::string tail = S.substr(10);
  check({
      {"start without end goes to the line filter", "a\n" + S + "\n" + key_line + "b\n", "a\n" + S + "\nb\n", 1},
      {"end without start stays", "a\n" + E + "\nb\n" + key_line, "a\n" + E + "\nb\n", 1},
      {"end before a whole block stays", E + "\n" + block(), E + "\n\n", 1},
      // A start marker left without its end (a write broken off by an older
      // version, or an edit) does not reach over the user's lines to the end
      // of a later block: the end marker closes the nearest start before it.
      {"stray start marker, user lines, then a block",
       "a\n" + S + "\n" + key_line + "alias ll='ls -l'\nexport GOPATH=\"$HOME/go\"\n# my comment\n" + block() + "z\n",
       "a\n" + S + "\n" + key_line + "alias ll='ls -l'\nexport GOPATH=\"$HOME/go\"\n# my comment\n\nz\n", 1},
      {"of repeated start markers the last opens the span", S + "\n" + S + "\nx\n" + E + "\nz", S + "\nz", 1},
      {"stray start markers between blocks", block() + S + "\nmine\n" + block() + S + "\n",
       "\n" + S + "\nmine\n\n" + S + "\n", 2},
      {"text after the end marker stays", "a\n" + S + "\nx\n" + E + "  \nrest\n", "a\n  \nrest\n", 1},
      {"start marker mid-line", "echo hi " + S + "\nx\n" + E + "\nnext\n", "echo hi next\n", 1},
      {"end marker at the very end", "a\n" + S + "\nx\n" + E, "a\n", 1},
      {"CR LF: the carriage return after the end marker stays",
       "a\r\n" + S + "\r\n" + key_line + E + "\r\nb\r\n", "a\r\n\r\nb\r\n", 1},
      {"only the first end marker closes the span", S + "\n" + E + "\nmid\n" + E + "\n", "mid\n" + E + "\n", 1},
      {"no rescan where a removal joins text", head + S + "\n" + E + tail + "\nx\n" + E + "\n",
       S + "\nx\n" + E + "\n", 1},
      {"block lines outside the spans stay", key_line + block(), key_line + "\n", 1},
      {"markers matched case-sensitively", "# ==== claude code 环境变量（自动写入） START ====\nx\n" + E + "\n",
       "# ==== claude code 环境变量（自动写入） START ====\nx\n" + E + "\n", 0},
  });
}

TEST_F(RemoveEnvBlock, LineFilterPrefixes) {
  check({
      {"capital EXPORT", "EXPORT ANTHROPIC_API_KEY=x\n", "EXPORT ANTHROPIC_API_KEY=x\n", 0},
      {"two spaces after export", "export  ANTHROPIC_BASE_URL=x\n", "export  ANTHROPIC_BASE_URL=x\n", 0},
      {"space before the equals sign", "export ANTHROPIC_AUTH_TOKEN =x\n", "export ANTHROPIC_AUTH_TOKEN =x\n", 0},
      {"longer variable name", "export ANTHROPIC_API_KEY_OLD=x\n", "export ANTHROPIC_API_KEY_OLD=x\n", 0},
      {"commented out", "# export ANTHROPIC_API_KEY=x\n", "# export ANTHROPIC_API_KEY=x\n", 0},
      {"tab indent", "\texport ANTHROPIC_API_KEY=x\nkeep\n", "keep\n", 1},
      {"no-break space indent", "\u00a0export ANTHROPIC_BASE_URL=x\nkeep\n", "keep\n", 1},
      {"ideographic space indent", "\u3000\u3000export ANTHROPIC_AUTH_TOKEN=x\nkeep\n", "keep\n", 1},
      {"all three variables", "export ANTHROPIC_BASE_URL=a\nexport ANTHROPIC_API_KEY=b\n"
                              "export ANTHROPIC_AUTH_TOKEN=c\n", "", 3},
  });
}

TEST_F(RemoveEnvBlock, LineFilterBinPath) {
  check({
      {"alias naming the bin path", "alias c='" + bin() + "/claude'\nkeep\n", "keep\n", 1},
      {"bin path mid-line", "echo x; ls " + bin() + "; echo y\n", "", 1},
      {"through HOME stays", "export PATH=\"$HOME/.npm_packages/bin:$PATH\"\n",
       "export PATH=\"$HOME/.npm_packages/bin:$PATH\"\n", 0},
      {"home-relative stays", "# ~/.npm_packages/bin\n", "# ~/.npm_packages/bin\n", 0},
  });
}

TEST_F(RemoveEnvBlock, LineFilterOnUnfencedBlockLines) {
  const std::string comment = "# 若使用 npm 用户级前缀，请确保其 bin 在 PATH 中（如 ~/.npm_packages/bin）";
  const std::string guard_if = "if [ -d \"" + bin() + "\" ] && [[ \":$PATH:\" != *\":" + bin() + ":\"* ]]; then";
  const std::string guard_export = "  export PATH=\"" + bin() + ":$PATH\"";
  check({
      {"the guard's fi goes with its if", "a\n" + unfenced_lines() + "b\n", "a\n" + comment + "\nb\n", 6},
      {"start marker kept, guard whole", MARKER_START + "\n" + unfenced_lines(),
       MARKER_START + "\n" + comment + "\n", 6},
      {"indented fi with spaces", guard_if + "\n" + guard_export + "\n \t fi \n", "", 3},
      {"outer fi stays", "if [ -f ~/.x ]; then\n" + guard_if + "\n" + guard_export + "\nfi\nfi\n",
       "if [ -f ~/.x ]; then\n:\nfi\n", 3},
      {"one-line guard closes itself", "if [ -f ~/.x ]; then\n" + guard_if.substr(0, guard_if.size() - 4) +
       "then " + guard_export + "; fi\nfi\n", "if [ -f ~/.x ]; then\n:\nfi\n", 1},
      {"fi closing something else stays", "if [ -f ~/.y ]; then\n  . ~/.y\nfi\nexport ANTHROPIC_API_KEY=k\n",
       "if [ -f ~/.y ]; then\n  . ~/.y\nfi\n", 1},
      {"only the next remaining line is taken", guard_if + "\n" + guard_export + "\n\nfi\n", "\nfi\n", 2},
  });
}

// bash rejects a compound command with an empty body: where the dropped
// lines were all of one, a no-op line stands in their place.
TEST_F(RemoveEnvBlock, LineFilterLeavesNoEmptyBody) {
  const std::string key = "  export ANTHROPIC_API_KEY=\"k\"\n";
  check({
      {"if", "if [ -n \"$WORK\" ]; then\n" + key + "fi\n", "if [ -n \"$WORK\" ]; then\n:\nfi\n", 1},
      {"both branches", "if a; then\n" + key + "else\n" + key + "fi\n", "if a; then\n:\nelse\n:\nfi\n", 2},
      {"elif", "if a; then\n" + key + "elif b; then\n  x=1\nfi\n", "if a; then\n:\nelif b; then\n  x=1\nfi\n", 1},
      {"function", "claude_env() {\n" + key + key + "}\n", "claude_env() {\n:\n}\n", 2},
      {"loop", "for i in 1; do\n" + key + "done\n", "for i in 1; do\n:\ndone\n", 1},
      {"body not empty", "if a; then\n" + key + "  x=1\nfi\n", "if a; then\n  x=1\nfi\n", 1},
      {"no opener before", "x=1\n" + key + "fi_like=1\n}\n", "x=1\nfi_like=1\n}\n", 1},
      {"opener word inside another", "echo undo\n" + key + "done\n", "echo undo\ndone\n", 1},
      {"array, not a body", "paths=(\n  \"" + bin() + "\"\n)\n", "paths=(\n)\n", 1},
  });
}

TEST_F(RemoveEnvBlock, LineFilterLineBreaks) {
  const std::string drop = "export ANTHROPIC_API_KEY=x";
  std::vector<Case> cases = {
      {"line feeds", "keep1\n" + drop + "\nkeep2\n\n", "keep1\nkeep2\n\n", 1},
      // Straight from a file that the read did not normalise: the carriage
      // return stays with its line, and trims away for the prefix test.
      {"CR LF", "keep1\r\n" + drop + "\r\nkeep2\r\n", "keep1\r\nkeep2\r\n", 1},
      {"no final line feed", "a\n" + drop + "\nb", "a\nb\n", 1},
      {"nothing dropped", "a\rb", "a\rb\n", 0},
      {"every line dropped", drop + "\n" + drop, "", 2},
      {"empty text", "", "", 0},
      {"U+2028 and a form feed in a quoted string",
       "export GREETING=\"one\u2028" + drop + "\ftwo\"\n" + drop + "\n",
       "export GREETING=\"one\u2028" + drop + "\ftwo\"\n", 1},
  };
  // Other separators are characters of their line: a line holding one
  // before the prefix is not dropped, and nothing is split there. At the
  // start of a line they are white space, trimmed for the prefix test.
  for (const std::string sep : {"\r", "\v", "\f", "\x1c", "\x1d", "\x1e", "\x1f", "\u0085", "\u2028", "\u2029"}) {
    const std::string name = "separator " + std::to_string(static_cast<unsigned char>(sep.back()));
    cases.push_back({name + " inside a line", "keep" + sep + drop + "\n" + drop + "\n", "keep" + sep + drop + "\n", 1});
    cases.push_back({name + " before the prefix", sep + drop + sep + "\nkeep\n", "keep\n", 1});
  }
  check(cases);
}

TEST_F(RemoveEnvBlock, ExactBytesKeepEveryByteOutsideWhatIsRemoved) {
  const std::string drop = "export ANTHROPIC_AUTH_TOKEN=\"x\"";
  struct ByteCase {
    std::string name, input, want;
    int count;
  };
  const ByteCase cases[] = {
      {"Latin-1 byte before a block", "# caf\xe9\r\n" + block() + "tail\r\n", "# caf\xe9\r\n\ntail\r\n", 1},
      {"line filter keeps carriage returns", "\xff\r\n" + drop + "\r\nlast", "\xff\r\nlast", 1},
      {"no line feed added", "a\xe9\n" + drop + "\nb\xe9", "a\xe9\nb\xe9", 1},
      {"invalid bytes are not white space", "\xa0" + drop + "\n", "\xa0" + drop + "\n", 0},
  };
  for (const ByteCase& c : cases) {
    const auto [text, count] = _remove_env_block_from_text(c.input, /*exact_bytes=*/true);
    EXPECT_EQ(text, c.want) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST_F(RemoveEnvBlock, SpansOnManyMarkersWithoutEnd) {
  // A start marker without end scans forward once; the filter then keeps all.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += MARKER_START + "\n";
  const auto [out, count] = _remove_env_block_from_text(text);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace claude_setup

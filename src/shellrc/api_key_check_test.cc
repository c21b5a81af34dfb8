#include "shellrc/api_key_check.h"

#include <gtest/gtest.h>

#include <string>

namespace claude_setup {
namespace {

TEST(ApiKeyCheck, RefusesWhatDoesNotShowAndTheMarkersText) {
  const std::string refused[] = {
      "sk-abc\x1b[Ddef",                    // an arrow key
      std::string("sk\0abc", 6),            // NUL
      "sk-abc\x7f",                         // DEL
      "sk-\xff-abc",                        // not UTF-8
      "sk-\u0080-abc",                      // first C1 control
      "sk-\u0085-abc",                      // next line
      "sk-\u009b[Dabc",                     // eight-bit CSI
      "sk-\u009f-abc",                      // last C1 control
      "sk-\u00ad-abc",                      // soft hyphen
      "sk-\u200b-abc",                      // zero-width space
      "sk-\u200f-abc",                      // right-to-left mark
      "sk-\u2028-abc",                      // line separator
      "sk-\u2029-abc",                      // paragraph separator
      "sk-\u202a-abc",
      "sk-\u202e-abc",                      // right-to-left override
      "sk-\u2060-abc",                      // word joiner
      "sk-\u2064-abc",
      "sk-\u2066-abc",
      "sk-\u2069-abc",
      "\ufeffsk-abc",                       // byte order mark
      "sk-\u061c-abc",                      // Arabic letter mark
      "sk-\u180e-abc",                      // Mongolian vowel separator
      "sk-\u206a-abc",
      "sk-\u206f-abc",
      "sk-\u2065-abc",                      // unassigned, yet ignorable
      "sk-\ufe0f-abc",                      // variation selector
      "sk-\U000e0020-abc",                  // tag characters
      "sk-\U000e007f-abc",
      "sk-\ufff9-abc",                      // interlinear annotations
      "sk-\ufffb-abc",
      "sk-\u034f-abc",                      // combining grapheme joiner
      "sk-\u115f-abc",                      // Hangul fillers
      "sk-\u3164-abc",
      "sk-\u00a0-abc",                      // no-break space
      "sk-\u202f-abc",                      // narrow no-break space
      "sk-\u205f-abc",
      "sk-\u3000-abc",                      // ideographic space
      "sk-\ufdd0-abc",                      // noncharacters
      "sk-\uffff-abc",
      "sk-\U0010fffe-abc",
      "sk-# ==== Claude Code 环境变量（自动写入）",
      "# ==== Claude Code 环境变量（自动写入） END ====",
      "a# ==== Claude Code 环境变量（自动写入） START ====b",
  };
  for (const std::string& key : refused) EXPECT_TRUE(is_refused_api_key(key)) << key;

  const std::string allowed[] = {
      "sk-ant-api03-AbC_xyz-42",
      "key with inner spaces",
      "中文密钥",
      R"(say "hi" it's)",
      "$HOME$(id)`id`",
      R"(back\slash\)",
      "sk-\u00a1\u00a9\u00ae-abc",          // the printable neighbours of the ranges
      "sk-\u2010\u2027\u205e\u2070-abc",
      "sk-\ufefe\uff01\ufffc\ufffd-abc",
      "sk-\u3001\u3163\u3165-abc",
      "sk-\U0001f600\U000e1000-abc",        // an emoji; the first point past the tags
      "# ==== Claude Code",                 // a part of the markers' text
      "Claude Code 环境变量（自动写入）",
  };
  for (const std::string& key : allowed) EXPECT_FALSE(is_refused_api_key(key)) << key;
}

}  // namespace
}  // namespace claude_setup

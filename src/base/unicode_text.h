// Both halves of text handling at once, UTF-8 and the locale's encoding,
// for code that uses both.
#pragma once

#include "base/locale_encoding.h"
#include "base/utf8_text.h"

// Sets LC_CTYPE for a test's duration and puts the old one back.
#pragma once

#include <clocale>
#include <string>

namespace test_support {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedLocale() { (void)std::setlocale(LC_CTYPE, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

// The non-UTF-8 locale that scripts/install-deps.sh generates.
inline constexpr const char* kGb18030Locale = "zh_CN.GB18030";

}  // namespace test_support

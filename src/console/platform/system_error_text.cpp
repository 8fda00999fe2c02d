#include "console/platform/system_error_text.h"

#include <cstring>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#endif

namespace deskmora {

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

#ifdef _WIN32
std::string utf8_of(const wchar_t* wide, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), size, nullptr, nullptr);
  return out;
}
#endif

class Utf8SystemCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "system"; }
  std::string message(int code) const override { return system_error_text(code); }
  std::error_condition default_error_condition(int code) const noexcept override {
    return std::system_category().default_error_condition(code);
  }
};

}  // namespace

std::string system_error_text(int code) {
#ifdef _WIN32
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string result = text != nullptr ? utf8_of(text, static_cast<int>(length)) : std::string();
  LocalFree(text);
  result = trimmed(std::move(result));
  return result.empty() ? "error " + std::to_string(code) : result;
#else
  char buffer[256] = {};
  // GNU strerror_r returns the text, which may or may not be in `buffer`.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(code, buffer, sizeof buffer);
#else
  const char* text = strerror_r(code, buffer, sizeof buffer) == 0 ? buffer : nullptr;
#endif
  return trimmed(text != nullptr ? std::string(text) : "error " + std::to_string(code));
#endif
}

const std::error_category& utf8_system_category() {
  static const Utf8SystemCategory category;
  return category;
}

}  // namespace deskmora

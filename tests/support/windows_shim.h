// The few POSIX calls the tests use, for the Windows build (mingw-w64 and
// MSVC spell them differently). Nothing here on other systems.
#pragma once

#ifdef _WIN32
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

// Replaces the trailing XXXXXX with random letters and creates the folder.
inline char* mkdtemp(char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::string_view(pattern + length - 6) != "XXXXXX") return nullptr;
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) pattern[i] = letters[random() % (sizeof letters - 1)];
    std::error_code error;
    if (std::filesystem::create_directory(pattern, error)) return pattern;
    if (error) return nullptr;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && ::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif

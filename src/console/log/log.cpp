#include "console/log/log.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace deskmora::logging {

namespace {

namespace fs = std::filesystem;

double system_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A report quotes error texts, which may quote what a computer sent: one
// line never takes more than this much of the file.
constexpr std::size_t MAX_LINE_BYTES = 4096;

std::string one_line(std::string_view text) {
  if (text.size() > MAX_LINE_BYTES) {
    std::size_t cut = MAX_LINE_BYTES;
    // Back to the start of a UTF-8 sequence, so the cut line stays valid.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  std::string line(text);
  for (char &c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

std::string utc_stamp(double seconds) {
  const auto whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &whole);
#else
  gmtime_r(&whole, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

class LogFile {
 public:
  void open(const fs::path &directory, std::uintmax_t max_bytes) {
    std::lock_guard lock(mutex_);
    path_ = directory / FILE_NAME;
    older_path_ = directory / OLDER_FILE_NAME;
    max_bytes_ = max_bytes;
    _reopen();
  }

  void close() {
    std::lock_guard lock(mutex_);
    out_.close();
    path_.clear();
  }

  void set_clock(std::function<double()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : system_seconds;
  }

  void write(const std::string &line) {
    std::lock_guard lock(mutex_);
    std::cerr << "deskmora: " << line << '\n';
    if (!out_.is_open()) return;
    const std::string entry = utc_stamp(clock_()) + ' ' + line + '\n';
    if (written_ > 0 && written_ + entry.size() > max_bytes_) _rotate();
    if (!out_.is_open()) return;
    out_ << entry;
    out_.flush();
    written_ += entry.size();
  }

 private:
  void _reopen() {
    out_.close();
    out_.clear();
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_.is_open()) {
      std::cerr << "deskmora: cannot write " << path_.string() << "; reports go to standard error only\n";
      written_ = 0;
      return;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path_, error);
    written_ = error ? 0 : size;
  }

  void _rotate() {
    out_.close();
    std::error_code error;
    fs::rename(path_, older_path_, error);
    if (error) fs::remove(path_, error);
    _reopen();
  }

  std::mutex mutex_;
  std::ofstream out_;
  fs::path path_;
  fs::path older_path_;
  std::uintmax_t max_bytes_ = DEFAULT_MAX_BYTES;
  std::uintmax_t written_ = 0;
  std::function<double()> clock_ = system_seconds;
};

LogFile &log_file() {
  // Never destroyed: workers may still report while static objects go.
  static LogFile *file = new LogFile;
  return *file;
}

}  // namespace

void report(std::string_view text) { log_file().write(one_line(text)); }

void open_file(const fs::path &directory, std::uintmax_t max_bytes) { log_file().open(directory, max_bytes); }

void close_file() { log_file().close(); }

void set_clock(std::function<double()> clock) { log_file().set_clock(std::move(clock)); }

}  // namespace deskmora::logging

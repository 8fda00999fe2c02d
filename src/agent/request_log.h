// The JSON-lines request log (--log): one line per request received, so tests
// can assert on exactly what the console sent. Thread-safe.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "lan_protocol/json_value.h"

namespace agent {

class RequestLog {
 public:
  // An empty path logs nothing. Throws std::runtime_error when the file
  // can't be opened.
  explicit RequestLog(const std::string& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  bool enabled() const { return file_ != nullptr; }
  // Writes `entry` as one compact line, with "time" (Unix seconds) first.
  void write(lan_protocol::Object entry);

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
};

// Bytes from a peer as a JSON value: the text when it is UTF-8, else an
// object {"hex": ...} so that the log line can always be written.
lan_protocol::Value peer_text(const std::string& bytes);

}  // namespace agent

#include "agent/request_log.h"

#include <stdexcept>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/utf8.h"

namespace agent {

RequestLog::RequestLog(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) throw std::runtime_error("cannot open the log " + path);
}

RequestLog::~RequestLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void RequestLog::write(lan_protocol::Object entry) {
  if (file_ == nullptr) return;
  lan_protocol::Object line;
  line.append_unique("time", lan_protocol::Value(lan_protocol::system_wall_seconds()));
  for (const auto& [key, value] : entry) line.set(key, value);
  std::string text = lan_protocol::write_compact(lan_protocol::Value(std::move(line)));
  std::lock_guard<std::mutex> hold(lock_);
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

lan_protocol::Value peer_text(const std::string& bytes) {
  if (lan_protocol::utf8::is_valid(bytes)) return lan_protocol::Value(bytes);
  lan_protocol::Object o;
  o.append_unique("hex", lan_protocol::Value(lan_protocol::hex_lower(
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  return lan_protocol::Value(std::move(o));
}

}  // namespace agent

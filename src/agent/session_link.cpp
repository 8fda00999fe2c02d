#include "agent/session_link.h"

#include <cstdint>

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"

namespace agent {

namespace {

void put_u32(unsigned char* out, std::size_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((value >> (8 * (3 - i))) & 0xff);
}

std::size_t get_u32(const unsigned char* in) {
  std::size_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

bool send_session_message(SessionChannel& channel, const SessionMessage& message) {
  const std::string header = lan_protocol::write_compact(lan_protocol::Value(message.header));
  if (header.size() + message.data.size() > MOST_SESSION_FRAME_BYTES) return false;
  unsigned char lengths[8];
  put_u32(lengths, header.size());
  put_u32(lengths + 4, message.data.size());
  std::string frame(reinterpret_cast<const char*>(lengths), sizeof lengths);
  frame += header;
  frame += message.data;
  return channel.write_all(frame.data(), frame.size());
}

std::optional<SessionMessage> read_session_message(SessionChannel& channel) {
  unsigned char lengths[8];
  if (!channel.read_all(reinterpret_cast<char*>(lengths), sizeof lengths)) return std::nullopt;
  const std::size_t header_size = get_u32(lengths), data_size = get_u32(lengths + 4);
  if (header_size + data_size > MOST_SESSION_FRAME_BYTES) return std::nullopt;
  std::string header(header_size, '\0');
  SessionMessage message;
  message.data.resize(data_size);
  if (!channel.read_all(header.data(), header_size) || !channel.read_all(message.data.data(), data_size)) return std::nullopt;
  std::optional<lan_protocol::Object> object = lan_protocol::read_json_object(header);
  if (!object) return std::nullopt;
  message.header = std::move(*object);
  return message;
}

}  // namespace agent

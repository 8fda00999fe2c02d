#include "agent/session_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a helper that went away is an error here, not SIGPIPE.
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool send_session_message(int fd, const SessionMessage& message) {
  const std::string header = lan_protocol::write_compact(lan_protocol::Value(message.header));
  if (header.size() + message.data.size() > MOST_SESSION_FRAME_BYTES) return false;
  unsigned char lengths[8];
  put_u32(lengths, header.size());
  put_u32(lengths + 4, message.data.size());
  std::string frame(reinterpret_cast<const char*>(lengths), sizeof lengths);
  frame += header;
  frame += message.data;
  return write_all(fd, frame.data(), frame.size());
}

std::optional<SessionMessage> read_session_message(int fd) {
  unsigned char lengths[8];
  if (!read_all(fd, reinterpret_cast<char*>(lengths), sizeof lengths)) return std::nullopt;
  const std::size_t header_size = get_u32(lengths), data_size = get_u32(lengths + 4);
  if (header_size + data_size > MOST_SESSION_FRAME_BYTES) return std::nullopt;
  std::string header(header_size, '\0');
  SessionMessage message;
  message.data.resize(data_size);
  if (!read_all(fd, header.data(), header_size) || !read_all(fd, message.data.data(), data_size)) return std::nullopt;
  std::optional<lan_protocol::Object> object = lan_protocol::read_json_object(header);
  if (!object) return std::nullopt;
  message.header = std::move(*object);
  return message;
}

int connect_session_socket(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + path;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "connect " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace agent

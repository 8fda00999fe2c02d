#include "agent/app/agent_service.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "agent/agent.h"
#include "agent/discovery_responder.h"
#include "agent/http_api.h"
#include "agent/request_log.h"
#include "agent/this_computer.h"
#include "agent/worker_pool.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_writer.h"

namespace agent {

namespace {

constexpr std::size_t HTTP_THREADS = 8;

std::filesystem::path utf8_path(const std::string& path) { return std::u8string(path.begin(), path.end()); }

void write_ready_file(const std::string& path, Agent& agent, int discovery_port) {
  lan_protocol::Object ready;
  ready.append_unique("pid", lan_protocol::Value(static_cast<std::int64_t>(process_id())));
  ready.append_unique("discovery_port", lan_protocol::Value(discovery_port));
  ready.append_unique("device", lan_protocol::Value(agent.description()));
  const std::filesystem::path target = utf8_path(path);
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << lan_protocol::write_compact(lan_protocol::Value(std::move(ready))) << '\n';
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, target, ignored);
}

}  // namespace

int write_config(const AgentCommandLine& c) {
  std::optional<std::string> hash = normal_access_key_hash(*c.access_key_hash);
  if (!hash) {
    std::cerr << "deskmora-agent: the access key hash must be 64 hexadecimal digits; nothing was written\n";
    return EXIT_USAGE;
  }
  const std::string path = c.config_path.empty() ? system_config_path() : c.config_path;
  std::string ignored;
  // Rewriting keeps what was there (the device id above all).
  AgentConfig config = load_agent_config(path, ignored).value_or(AgentConfig{});
  config.access_key_hash = *hash;
  if (config.device_id.empty()) config.device_id = "DESKMORA-" + lan_protocol::random_hex(8);
  if (c.school) config.school_name = *c.school;
  if (c.room) config.room_name = *c.room;
  if (c.computer_name) config.computer_name = *c.computer_name;
  if (c.control_port) config.control_port = *c.control_port;
  try {
    save_agent_config(path, config);
  } catch (const std::exception& e) {
    std::cerr << "deskmora-agent: writing the configuration failed: " << e.what() << '\n';
    return EXIT_WRITE_FAILED;
  }
  return EXIT_DONE;
}

std::optional<AgentConfig> read_config(const AgentCommandLine& c) {
  const std::string path = c.config_path.empty() ? system_config_path() : c.config_path;
  std::string error;
  std::optional<AgentConfig> config = load_agent_config(path, error);
  if (!config) std::cerr << "deskmora-agent: " << error << '\n';
  return config;
}

int serve_network(const AgentCommandLine& c, const AgentConfig& config, Desktop& desktop, const std::string& platform,
                  const std::function<bool()>& stop_requested) {
  std::atomic<bool> stopping{false};
  AgentIdentity identity;
  identity.access_key_hash = config.access_key_hash;
  identity.device_id = config.device_id.empty() ? "DESKMORA-" + host_name() : config.device_id;
  identity.computer_name = config.computer_name.empty() ? host_name() : config.computer_name;
  identity.school_name = config.school_name;
  identity.room_name = config.room_name;
  identity.address = config.listen_address;
  identity.control_port = config.control_port;
  identity.platform = platform;
  Agent agent(identity, desktop);

  RequestLog log(c.log_path);
  WorkerPool pool(HTTP_THREADS);
  HttpContext context{log, pool, stopping, nullptr};
  HttpEndpoint endpoint(agent, context);
  endpoint.start();
  DiscoveryResponder discovery(DiscoveryOptions{config.discovery_port, config.access_key_hash, false}, {&agent}, log);
  discovery.start();
  if (!c.ready_path.empty()) write_ready_file(c.ready_path, agent, discovery.port());
  std::fprintf(stderr, "deskmora-agent: %s answers discovery on UDP %d and serves HTTP on %s:%d\n",
               identity.computer_name.c_str(), discovery.port(), identity.address.c_str(), identity.control_port);
  while (!stopping && !stop_requested()) {
    // A session that ran its 15 minutes ends now, not at the next request.
    agent.settle();
  }
  stopping = true;
  discovery.stop();
  endpoint.join();
  return EXIT_DONE;
}

}  // namespace agent

#include "agent/discovery_responder.h"

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace agent {

using lan_protocol::Object;
using lan_protocol::Value;

std::string device_reply(Agent& agent, const Value& request_nonce) {
  Object members;
  members.append_unique("request_nonce", request_nonce);
  members.append_unique("device", Value(agent.description()));
  return lan_protocol::write_compact(
      Value(lan_protocol::signed_payload("device", agent.identity().access_key_hash, members)));
}

DiscoveryResponder::DiscoveryResponder(DiscoveryOptions options, std::vector<Agent*> agents, RequestLog& log,
                                       DiscoveryHooks* hooks)
    : options_(std::move(options)),
      agents_(std::move(agents)),
      log_(log),
      hooks_(hooks),
      socket_("0.0.0.0", options_.port) {
  for (Agent* agent : agents_) {
    std::unique_ptr<Udp>& socket = reply_sockets_[agent->identity().address];
    if (!socket) socket = std::make_unique<Udp>(agent->identity().address, 0);
  }
}

DiscoveryResponder::~DiscoveryResponder() { stop(); }

void DiscoveryResponder::start() { thread_ = std::thread([this] { run(); }); }

void DiscoveryResponder::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void DiscoveryResponder::run() {
  while (!stopping_) {
    auto request = socket_.receive(100);
    if (!request) continue;
    try {
      answer(*request);
    } catch (const std::exception& e) {
      Object entry;
      entry.append_unique("kind", Value("error"));
      entry.append_unique("message", Value(std::string("discovery: ") + e.what()));
      log_.write(std::move(entry));
    }
  }
}

void DiscoveryResponder::answer(const Udp::Received& request) {
  std::optional<Object> payload = lan_protocol::read_json_object(request.bytes);
  const bool verified = payload && lan_protocol::verify_payload(*payload, options_.access_key_hash, "discover");
  const bool answerable = verified && (!options_.loopback_only || is_loopback(request.address));
  int replies = 0;
  if (answerable) {
    const Value* nonce = payload->find("nonce");
    const Value request_nonce = nonce != nullptr ? *nonce : Value();
    for (Agent* agent : agents_) {
      if (hooks_ != nullptr && !hooks_->answers(*agent)) continue;
      const Udp& out = *reply_sockets_.at(agent->identity().address);
      auto send = [&](const std::string& bytes) { out.send_to(bytes, request.address, request.port); };
      const std::string good = device_reply(*agent, request_nonce);
      if (hooks_ != nullptr) {
        hooks_->send_reply(*agent, good, request_nonce, send);
      } else {
        send(good);
      }
      ++replies;
    }
  }
  Object entry;
  entry.append_unique("kind", Value("discover"));
  entry.append_unique("from", Value(request.address + ":" + std::to_string(request.port)));
  entry.append_unique("verified", Value(verified));
  entry.append_unique("bytes", Value(static_cast<std::int64_t>(request.bytes.size())));
  entry.append_unique("replies", Value(replies));
  entry.append_unique("body", peer_text(request.bytes));
  log_.write(std::move(entry));
}

}  // namespace agent

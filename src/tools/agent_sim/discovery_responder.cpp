#include "tools/agent_sim/discovery_responder.h"

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace agent_sim {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

// Larger than the 16384 bytes a console reads, so a reader that lets a cut
// datagram pass would see a complete, valid reply followed by spaces.
constexpr std::size_t kOversizeBytes = 17000;

Object reply_members(const Value& request_nonce, Value device) {
  Object extra;
  extra.append_unique("request_nonce", request_nonce);
  extra.append_unique("device", std::move(device));
  return extra;
}

std::string compact(const Object& o) { return lan_protocol::write_compact(Value(o)); }

int decoy_port(int port, int k) {
  int p = port + 100 + k;
  return p <= 65535 ? p : port - 100 - k;
}

}  // namespace

std::string device_reply(Agent& agent, const SimOptions& options, const Value& request_nonce) {
  Object payload = lan_protocol::signed_payload(
      "device", options.access_key_hash,
      reply_members(request_nonce, Value(agent.description(options, steady_seconds()))));
  return compact(payload);
}

HostileDatagrams hostile_datagrams(Agent& agent, const SimOptions& options, const Value& request_nonce) {
  const std::string& key = options.access_key_hash;
  int k = 0;
  auto decoy = [&] {
    Object d = agent.description(options, steady_seconds());
    d.set("control_port", Value(decoy_port(agent.control_port, k++)));
    d.set("computer_name", Value(agent.computer_name + "-decoy"));
    return d;
  };
  HostileDatagrams out;
  std::string other_key = lan_protocol::hex_lower(lan_protocol::sha256("another classroom"));
  out.before.push_back(compact(lan_protocol::signed_payload("device", other_key, reply_members(request_nonce, Value(decoy())))));

  Object stale_values = reply_members(request_nonce, Value(decoy()));
  stale_values.set("timestamp", Value(lan_protocol::wall_whole_seconds() - 120));
  out.before.push_back(compact(lan_protocol::signed_payload("device", key, stale_values)));

  out.before.push_back(compact(lan_protocol::signed_payload(
      "device", key, reply_members(Value(lan_protocol::random_hex(16)), Value(decoy())))));
  out.before.push_back(compact(lan_protocol::signed_payload("other", key, reply_members(request_nonce, Value(decoy())))));
  out.before.push_back(compact(lan_protocol::signed_payload("device", key, reply_members(request_nonce, Value()))));

  out.after.push_back(
      compact(lan_protocol::signed_payload("device", key, reply_members(request_nonce, Value(Array{Value(decoy())}))))); 

  std::string big = compact(lan_protocol::signed_payload("device", key, reply_members(request_nonce, Value(decoy()))));
  big.append(kOversizeBytes - std::min(big.size(), kOversizeBytes), ' ');
  out.after.push_back(std::move(big));

  Object marked = decoy();
  marked.set("student_name", Value("XXXX"));
  std::string bad_utf8 = compact(lan_protocol::signed_payload("device", key, reply_members(request_nonce, Value(marked))));
  if (auto at = bad_utf8.find("XXXX"); at != std::string::npos) bad_utf8.replace(at, 4, "\xff\xfe\xc0\x80");
  out.after.push_back(std::move(bad_utf8));

  out.after.push_back("\xEF\xBB\xBF" +
                      compact(lan_protocol::signed_payload("device", key, reply_members(request_nonce, Value(decoy())))));

  // A reply this agent sent to an earlier request, played back as it was.
  std::string replay = agent.with_state([](AgentState& s) { return s.last_reply; });
  if (replay.empty()) {
    replay = compact(lan_protocol::signed_payload(
        "device", key, reply_members(Value(lan_protocol::random_hex(16)), Value(decoy()))));
  }
  out.after.push_back(std::move(replay));
  return out;
}

DiscoveryResponder::DiscoveryResponder(const SimOptions& options, const std::vector<std::unique_ptr<Agent>>& agents,
                                       RequestLog& log, const std::vector<std::unique_ptr<Agent>>* extra)
    : options_(options), agents_(agents), log_(log), socket_("0.0.0.0", options.discovery_port), extra_(extra) {
  for (const auto& agent : agents_) agent_sockets_.push_back(std::make_unique<Udp>(agent->address, 0));
  if (extra_ != nullptr) {
    for (const auto& agent : *extra_) {
      std::unique_ptr<Udp>& socket = extra_sockets_[agent->address];
      if (!socket) socket = std::make_unique<Udp>(agent->address, 0);
    }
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
  bool verified = payload && lan_protocol::verify_payload(*payload, options_.access_key_hash, "discover");
  // Only this machine is ever answered, whatever reached the socket.
  bool answerable = verified && is_loopback(request.address);
  int replies = 0;
  if (answerable) {
    const Value* nonce = payload->find("nonce");
    Value request_nonce = nonce != nullptr ? *nonce : Value();
    double now = steady_seconds();
    for (std::size_t i = 0; i < agents_.size(); ++i) {
      Agent& agent = *agents_[i];
      if (!agent.present(now)) continue;
      const Udp& out = *agent_sockets_[i];
      std::string good = device_reply(agent, options_, request_nonce);
      if (options_.hostile) {
        HostileDatagrams bad = hostile_datagrams(agent, options_, request_nonce);
        for (const auto& d : bad.before) out.send_to(d, request.address, request.port);
        out.send_to(good, request.address, request.port);
        for (const auto& d : bad.after) out.send_to(d, request.address, request.port);
      } else {
        out.send_to(good, request.address, request.port);
      }
      agent.with_state([&](AgentState& s) { s.last_reply = good; });
      ++replies;
    }
    if (extra_ != nullptr) {
      for (const auto& agent : *extra_) {
        extra_sockets_.at(agent->address)
            ->send_to(device_reply(*agent, options_, request_nonce), request.address, request.port);
        ++replies;
      }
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

}  // namespace agent_sim

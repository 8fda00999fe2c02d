#include "tools/agent_sim/classroom_discovery.h"

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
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

HostileDatagrams hostile_datagrams(SimulatedComputer& computer, const Value& request_nonce) {
  agent::Agent& agent = computer.agent;
  const std::string& key = agent.identity().access_key_hash;
  int k = 0;
  auto decoy = [&] {
    Object d = agent.description();
    d.set("control_port", Value(decoy_port(computer.control_port(), k++)));
    d.set("computer_name", Value(computer.computer_name() + "-decoy"));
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
  std::string replay = computer.desktop.with_state([](SimState& s) { return s.last_reply; });
  if (replay.empty()) {
    replay = compact(lan_protocol::signed_payload(
        "device", key, reply_members(Value(lan_protocol::random_hex(16)), Value(decoy()))));
  }
  out.after.push_back(std::move(replay));
  return out;
}

ClassroomDiscovery::ClassroomDiscovery(const Classroom& classroom, const Classroom& extra, int hostile_up_to)
    : classroom_(classroom), extra_(extra), hostile_up_to_(hostile_up_to) {}

std::vector<agent::Agent*> ClassroomDiscovery::agents() const {
  std::vector<agent::Agent*> out;
  for (const auto& c : classroom_) out.push_back(&c->agent);
  for (const auto& c : extra_) out.push_back(&c->agent);
  return out;
}

SimulatedComputer& ClassroomDiscovery::computer_of(agent::Agent& agent) {
  // Every agent of the simulator sits in a SimulatedComputer beside its desktop.
  const int number = static_cast<SimulatedDesktop&>(agent.desktop()).number;
  const std::size_t classroom_size = classroom_.size();
  if (number >= 1 && static_cast<std::size_t>(number) <= classroom_size) return *classroom_[static_cast<std::size_t>(number - 1)];
  return *extra_.at(static_cast<std::size_t>(number) - classroom_size - 1);
}

bool ClassroomDiscovery::answers(agent::Agent& agent) {
  SimulatedComputer& computer = computer_of(agent);
  // The load agents have no power cycle and are never taken away.
  return computer.number > static_cast<int>(classroom_.size()) || computer.desktop.present();
}

void ClassroomDiscovery::send_reply(agent::Agent& agent, const std::string& good, const Value& request_nonce,
                                    const std::function<void(const std::string&)>& send) {
  SimulatedComputer& computer = computer_of(agent);
  const bool classroom = computer.number <= static_cast<int>(classroom_.size());
  if (classroom && computer.number <= hostile_up_to_) {
    HostileDatagrams bad = hostile_datagrams(computer, request_nonce);
    for (const auto& d : bad.before) send(d);
    send(good);
    for (const auto& d : bad.after) send(d);
  } else {
    send(good);
  }
  if (classroom) computer.desktop.with_state([&](SimState& s) { s.last_reply = good; });
}

}  // namespace agent_sim

#include "tools/agent_sim/classroom.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "lan_protocol/payload.h"

namespace agent_sim {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<Misbehaviour> parse_misbehaviour(const std::string& text) {
  for (Misbehaviour m : {Misbehaviour::none, Misbehaviour::stall, Misbehaviour::slow_body,
                         Misbehaviour::oversize_screen, Misbehaviour::png_screen, Misbehaviour::error_message,
                         Misbehaviour::error_plain, Misbehaviour::slow_events, Misbehaviour::hang_command,
                         Misbehaviour::sluggish_events}) {
    if (text == misbehaviour_name(m)) return m;
  }
  return std::nullopt;
}

const char* misbehaviour_name(Misbehaviour m) {
  switch (m) {
    case Misbehaviour::none: return "none";
    case Misbehaviour::stall: return "stall";
    case Misbehaviour::slow_body: return "slow-body";
    case Misbehaviour::oversize_screen: return "oversize-screen";
    case Misbehaviour::png_screen: return "png-screen";
    case Misbehaviour::error_message: return "error-message";
    case Misbehaviour::error_plain: return "error-plain";
    case Misbehaviour::slow_events: return "slow-events";
    case Misbehaviour::hang_command: return "hang-command";
    case Misbehaviour::sluggish_events: return "sluggish-events";
  }
  return "none";
}

Agent::Agent(int number_, std::string address_, int control_port_, std::string computer_name_,
             std::string device_id_, int monitor_count_, AgentState initial)
    : number(number_),
      address(std::move(address_)),
      control_port(control_port_),
      computer_name(std::move(computer_name_)),
      device_id(std::move(device_id_)),
      monitor_count(monitor_count_),
      hue((number_ * 47) % 360),
      state_(std::move(initial)) {}

void Agent::settle(double now) {
  if (state_.power_up_at > 0 && now >= state_.power_up_at) {
    state_.power_down_at = state_.power_up_at = 0;
    state_.power_command.clear();
    state_.locked_until = 0;
    state_.lock_message.clear();
    state_.last_message.clear();
    state_.remote_token.clear();
    state_.typed_text.clear();
  }
  if (state_.locked_until > 0 && now >= state_.locked_until) {
    state_.locked_until = 0;
    state_.lock_message.clear();
  }
  if (!state_.remote_token.empty() && now >= state_.remote_until) state_.remote_token.clear();
}

bool Agent::present(double now) {
  std::lock_guard<std::mutex> hold(lock_);
  settle(now);
  if (state_.manual_away) return false;
  return !(state_.power_down_at > 0 && now >= state_.power_down_at);
}

Array agent_capabilities() {
  return Array{Value("screen"), Value("message"), Value("lock"), Value("power"), Value("remote_assistance")};
}

Object Agent::description(const SimOptions& options, double now) {
  std::lock_guard<std::mutex> hold(lock_);
  settle(now);
  Object d;
  d.append_unique("device_id", Value(device_id));
  d.append_unique("computer_name", Value(computer_name));
  d.append_unique("school_name", Value(options.school_name));
  d.append_unique("room_name", Value(options.room_name));
  d.append_unique("student_name", Value(state_.logged_in ? state_.student_name : std::string()));
  d.append_unique("logged_in", Value(state_.logged_in));
  // A version as a real agent reports it; "platform" tells the simulator apart.
  d.append_unique("app_version", Value(std::string(lan_protocol::kVersion)));
  d.append_unique("control_port", Value(control_port));
  d.append_unique("monitor_count", Value(monitor_count));
  d.append_unique("capabilities", Value(agent_capabilities()));
  d.append_unique("remote_control_active", Value(!state_.remote_token.empty()));
  d.append_unique("locked", Value(state_.locked_until > 0));
  d.append_unique("platform", Value("simulated"));
  return d;
}

namespace {

struct StudentName {
  const char* shown;
  const char* latin;
};

// Thai names with the Latin spelling the picture uses, and Latin names.
constexpr StudentName kStudents[] = {
    {"ด.ช. สมชาย ใจดี", "Somchai Jaidee"},
    {"ด.ญ. สุดารัตน์ แก้วมณี", "Sudarat Kaewmanee"},
    {"Anna Schmidt", "Anna Schmidt"},
    {"ด.ช. ธนากร ศรีสุข", "Thanakorn Srisuk"},
    {"ด.ญ. พิมพ์ชนก วงศ์ไทย", "Pimchanok Wongthai"},
    {"Lucas Martin", "Lucas Martin"},
    {"ด.ช. ณัฐวุฒิ บุญมา", "Nattawut Boonma"},
    {"ด.ญ. กมลชนก ทองดี", "Kamonchanok Thongdee"},
    {"Mei Tanaka", "Mei Tanaka"},
    {"ด.ช. ปิยะพงษ์ สายสุวรรณ", "Piyapong Saisuwan"},
    {"ด.ญ. อรอุมา จันทร์เพ็ญ", "On-uma Chanpen"},
    {"Omar Haddad", "Omar Haddad"},
    {"ด.ช. กิตติพัฒน์ รุ่งเรือง", "Kittiphat Rungruang"},
    {"ด.ญ. ศิริพร มีสุข", "Siriporn Meesuk"},
    {"Sofia Rossi", "Sofia Rossi"},
    {"ด.ช. วรเมธ ชัยมงคล", "Woramet Chaimongkol"},
};

std::uint32_t parse_address(const std::string& text) {
  in_addr a{};
  inet_pton(AF_INET, text.c_str(), &a);
  return ntohl(a.s_addr);
}

std::string format_address(std::uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255u, (v >> 8) & 255u, v & 255u);
  return buf;
}

}  // namespace

std::vector<std::unique_ptr<Agent>> build_classroom(const SimOptions& options) {
  std::vector<std::unique_ptr<Agent>> agents;
  std::uint32_t addr = parse_address(options.base_address);
  for (int n = 1; n <= options.count; ++n) {
    while ((addr & 255u) == 0 || (addr & 255u) == 255u) ++addr;
    char name[32];
    std::snprintf(name, sizeof name, "LAB-PC%02d", n);
    char id[40];
    std::snprintf(id, sizeof id, "SIM-%08X-%03d", addr & 0xFFFFFF00u, n);
    AgentState s;
    // Every fourth computer waits at the login screen.
    s.logged_in = n % 4 != 0;
    const StudentName& student = kStudents[static_cast<std::size_t>(n - 1) % std::size(kStudents)];
    if (s.logged_in) {
      s.student_name = student.shown;
      s.student_latin = student.latin;
    }
    int monitors = n % 5 == 0 ? 2 : 1;
    agents.push_back(std::make_unique<Agent>(n, format_address(addr), options.control_port, name, id, monitors,
                                             std::move(s)));
    ++addr;
  }
  return agents;
}

std::vector<Agent*> select_agents(const std::vector<std::unique_ptr<Agent>>& agents, const std::string& spec) {
  std::vector<Agent*> out;
  if (spec == "all") {
    for (auto& a : agents) out.push_back(a.get());
    return out;
  }
  for (auto& a : agents) {
    if (a->address == spec) {
      out.push_back(a.get());
      return out;
    }
  }
  int low = 0, high = 0;
  char dash = 0;
  char tail = 0;
  int fields = std::sscanf(spec.c_str(), "%d%c%d%c", &low, &dash, &high, &tail);
  if (fields == 1) {
    high = low;
  } else if (!(fields == 3 && dash == '-')) {
    return out;
  }
  for (auto& a : agents) {
    if (a->number >= low && a->number <= high) out.push_back(a.get());
  }
  return out;
}

}  // namespace agent_sim

#include "tools/agent_sim/classroom.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace agent_sim {

SimulatedComputer::SimulatedComputer(int number_, agent::AgentIdentity identity, int monitor_count, SimState initial,
                                     const SimOptions& options, const std::atomic<bool>& stopping)
    : number(number_),
      desktop(number_, identity.computer_name, identity.address, monitor_count, options, stopping, std::move(initial)),
      agent(std::move(identity), desktop) {
  desktop.on_restarted = [this] { agent.forget_state(); };
}

agent::AgentIdentity simulated_identity(const SimOptions& options, std::string device_id, std::string computer_name,
                                        std::string address, int control_port) {
  agent::AgentIdentity id;
  id.access_key_hash = options.access_key_hash;
  id.device_id = std::move(device_id);
  id.computer_name = std::move(computer_name);
  id.school_name = options.school_name;
  id.room_name = options.room_name;
  id.address = std::move(address);
  id.control_port = control_port;
  // A version as a real agent reports it; "platform" tells the simulator apart.
  id.platform = "simulated";
  return id;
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

Classroom build_classroom(const SimOptions& options, const std::atomic<bool>& stopping) {
  Classroom computers;
  std::uint32_t addr = parse_address(options.base_address);
  for (int n = 1; n <= options.count; ++n) {
    while ((addr & 255u) == 0 || (addr & 255u) == 255u) ++addr;
    char name[32];
    std::snprintf(name, sizeof name, "LAB-PC%02d", n);
    char id[40];
    std::snprintf(id, sizeof id, "SIM-%08X-%03d", addr & 0xFFFFFF00u, n);
    SimState s;
    // Every fourth computer waits at the login screen.
    s.logged_in = n % 4 != 0;
    const StudentName& student = kStudents[static_cast<std::size_t>(n - 1) % std::size(kStudents)];
    if (s.logged_in) {
      s.student_name = student.shown;
      s.student_latin = student.latin;
    }
    int monitors = n % 5 == 0 ? 2 : 1;
    computers.push_back(std::make_unique<SimulatedComputer>(
        n, simulated_identity(options, id, name, format_address(addr), options.control_port), monitors, std::move(s),
        options, stopping));
    ++addr;
  }
  return computers;
}

std::vector<SimulatedComputer*> select_agents(const Classroom& computers, const std::string& spec) {
  std::vector<SimulatedComputer*> out;
  if (spec == "all") {
    for (auto& c : computers) out.push_back(c.get());
    return out;
  }
  for (auto& c : computers) {
    if (c->address() == spec) {
      out.push_back(c.get());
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
  for (auto& c : computers) {
    if (c->number >= low && c->number <= high) out.push_back(c.get());
  }
  return out;
}

}  // namespace agent_sim

// Command-line options of the simulated classroom.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lan_protocol/ports.h"

namespace agent_sim {

inline constexpr int MAX_AGENTS = 250;

// How a simulated student answers a remote-control request: grant, deny,
// grant after a wait, or answer "ok" without a session token (as an agent
// whose student closed the prompt does).
struct Consent {
  enum class Mode { grant, deny, wait, no_token } mode = Mode::grant;
  double wait_seconds = 0;  // for wait: the time before granting
};

// Parses "grant", "deny", "no-token" or "wait:SECONDS".
std::optional<Consent> parse_consent(const std::string& text);
std::string consent_text(const Consent& consent);

struct SimOptions {
  int count = 24;
  std::string base_address = "127.0.10.1";
  std::string access_key_hash;  // from --key (hashed) or --key-hash
  int discovery_port = lan_protocol::DEFAULT_DISCOVERY_PORT;
  int control_port = lan_protocol::DEFAULT_CONTROL_PORT;
  std::string school_name = "โรงเรียนสาธิตเดสก์โมรา";
  std::string room_name = "ห้องคอมพิวเตอร์ 1";
  Consent consent;
  std::string log_path;      // --log: one JSON line per request
  std::string control_path;  // --control: a FIFO of control commands
  std::string ready_path;    // --ready-file: written once every socket listens
  bool hostile = false;
  double run_seconds = 0;        // 0: until SIGINT/SIGTERM
  double power_delay = 15;       // restart/shutdown are carried out this much later
  double restart_seconds = 20;   // away time of a restart
  double shutdown_seconds = 60;  // away time of a shutdown
  double stall_seconds = 6;      // hostile stall before headers
  int http_threads = 64;         // the one pool every agent's HTTP server shares
  // Load and fault agents (load_agents.h).
  int flood = 0;                 // devices one host answers discovery for
  std::string flood_address = "127.0.13.1";
  int trickle = 0;               // devices of one host whose screens trickle
  std::string trickle_address = "127.0.14.1";
  double trickle_interval = 2;   // seconds between two bytes of a trickled screen
  int screen_bytes = 0;          // every screen padded to this many bytes (0: as encoded)
  int still_screens = 0;         // the first N agents' screens stay the same until their view changes
};

// Parses argv. On error or --help fills `message` and returns nothing;
// `exit_code` tells whether that was an error (2) or help (0).
std::optional<SimOptions> parse_options(const std::vector<std::string>& args, std::string& message, int& exit_code);

std::string usage_text();

}  // namespace agent_sim

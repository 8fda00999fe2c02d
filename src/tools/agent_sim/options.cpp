/*
 * Turns the argument list into one SimOptions, checking values as they are met. parse_options
 * walks the arguments once, left to right, and gives up at the first bad one; which key options
 * were given is judged after the walk, since they may stand anywhere. The number parsers write
 * their output only after the text has passed, so a numeric default survives until a good value
 * replaces it. A failure returns no options at all, just a message and an exit code for the caller
 * to use. consent_text goes the other way and writes a form that parse_consent reads.
 */
#include "tools/agent_sim/options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <stdexcept>

#include "lan_protocol/crypto.h"

namespace agent_sim {
namespace {

// Accepts the text only when strtol used all of it: "24x" leaves end at the x and fails. A number
// too large for long comes back as the largest or smallest long, so the range check rejects it
// without looking at errno. The cast to int loses nothing because low and high are ints
// themselves.
bool parse_int(const std::string& text, int low, int high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// Like parse_int, for fractions such as "0.5"; the upper limit is one day in seconds.
bool parse_seconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod also reads "nan" and "inf". Every comparison with NaN is false, so !(v >= 0) rejects it
  // where v < 0 would let it through; infinity fails the upper limit.
  if (*end != '\0' || !(v >= 0) || v > 86400) return false;
  out = v;
  return true;
}

// The simulated agents must never be reachable from, or answer to, anything
// but this machine: their addresses stay inside 127.0.0.0/8.
bool is_loopback_address(const std::string& text) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
  return (ntohl(addr.s_addr) >> 24) == 127;
}

}  // namespace

// The words must match exactly, in lower case. A fresh Consent already means grant, so that word
// needs no assignment.
std::optional<Consent> parse_consent(const std::string& text) {
  Consent c;
  if (text == "grant") return c;
  if (text == "deny") {
    c.mode = Consent::Mode::deny;
    return c;
  }
  if (text == "no-token") {
    c.mode = Consent::Mode::no_token;
    return c;
  }
  // rfind with position 0 is a prefix test. "wait:5" hands "5" to parse_seconds, while "wait:"
  // hands it nothing and is rejected. Waits have their own limit of 600 seconds, below the day
  // that parse_seconds allows.
  if (text.rfind("wait:", 0) == 0) {
    c.mode = Consent::Mode::wait;
    if (!parse_seconds(text.substr(5), c.wait_seconds) || c.wait_seconds > 600) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

// to_string writes six decimals, so a wait of 5 seconds becomes "wait:5.000000", which
// parse_consent reads back as 5. Finer fractions are rounded.
std::string consent_text(const Consent& consent) {
  switch (consent.mode) {
    case Consent::Mode::grant: return "grant";
    case Consent::Mode::deny: return "deny";
    case Consent::Mode::no_token: return "no-token";
    case Consent::Mode::wait: return "wait:" + std::to_string(consent.wait_seconds);
  }
  // Reached only by a mode outside the four enumerators; the switch has no default, so a compiler
  // can warn when a new mode is left out.
  return "grant";
}

// Only the two ports are taken from their constants. The other defaults and limits are typed into
// the text, so a change in SimOptions or in a range check below needs the same change here.
std::string usage_text() {
  return "usage: deskmora-agent-sim (--key KEY | --key-hash HASH) [options]\n"
         "A simulated classroom of student agents on loopback addresses.\n"
         "  --count N             agents, 1 to 250 (24)\n"
         "  --base-address A      first agent's address, inside 127.0.0.0/8 (127.0.10.1)\n"
         "  --discovery-port P    UDP port of discovery requests (" +
         std::to_string(lan_protocol::DEFAULT_DISCOVERY_PORT) + ")\n"
         "  --control-port P      every agent's HTTP port (" + std::to_string(lan_protocol::DEFAULT_CONTROL_PORT) +
         ")\n"
         "  --school NAME, --room NAME\n"
         "  --consent grant|deny|no-token|wait:SECONDS   answer to remote-control requests (grant)\n"
         "  --log FILE            one JSON line per request received\n"
         "  --control FILE        FIFO of control commands (away/back/consent/misbehave/login/logout/quit)\n"
         "  --ready-file FILE     written (JSON) once every agent listens\n"
         "  --hostile             also send bad discovery datagrams and misbehave over HTTP\n"
         "  --run-seconds S       stop by itself after S seconds (0: until SIGINT/SIGTERM)\n"
         "  --power-delay S       delay before restart/shutdown take effect (15)\n"
         "  --restart-seconds S, --shutdown-seconds S   time away after them (20, 60)\n"
         "  --stall-seconds S     hostile stall before headers, and a hang-command agent's hold (6)\n"
         "  --http-threads N      shared HTTP worker threads (64)\n"
         "  --flood N             one more host answering discovery for N devices (0 to 5000), no HTTP\n"
         "  --flood-address A     its address (127.0.13.1)\n"
         "  --trickle N           one more host with N devices (0 to 64) whose screens trickle\n"
         "  --trickle-address A   its address (127.0.14.1)\n"
         "  --trickle-interval S  seconds between two bytes of a trickled screen (2)\n"
         "  --screen-bytes N      every screen padded to N bytes, a valid JPEG (0: as encoded)\n"
         "  --still-screens N     the first N agents' screens stand still: the same bytes for the same\n"
         "                        width, quality and monitor until what they show changes (0)\n";
}

std::optional<SimOptions> parse_options(const std::vector<std::string>& args, std::string& message, int& exit_code) {
  SimOptions o;
  // Set first so that an error return needs only its message; help is the one exit that changes it
  // to 0. It is still 2 when options are returned, so it has a meaning only when nothing is.
  exit_code = 2;
  std::string key, key_hash;
  bool have_key = false, have_hash = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: "--school --hostile" names the school
    // "--hostile". Because i is captured by reference, ++i also makes the loop skip the value. The
    // name a stays bound to the option itself, so later messages still show the option and not its
    // value.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        message = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    // Help ends the walk at once, so arguments after it are not checked, but a mistake before it
    // is reported instead.
    if (a == "--help" || a == "-h") {
      message = usage_text();
      exit_code = 0;
      return std::nullopt;
    } else if (a == "--hostile") {
      o.hostile = true;
    } else if (a == "--count") {
      if (!value(v)) return std::nullopt;
      // The message spells out the limit, so it has to change together with MAX_AGENTS.
      if (!parse_int(v, 1, MAX_AGENTS, o.count)) {
        message = "--count must be 1 to 250";
        return std::nullopt;
      }
    } else if (a == "--base-address") {
      if (!value(o.base_address)) return std::nullopt;
      if (!is_loopback_address(o.base_address)) {
        message = "--base-address must be an IPv4 address inside 127.0.0.0/8";
        return std::nullopt;
      }
    } else if (a == "--key") {
      if (!value(key)) return std::nullopt;
      have_key = true;
    } else if (a == "--key-hash") {
      if (!value(key_hash)) return std::nullopt;
      have_hash = true;
    } else if (a == "--discovery-port" || a == "--control-port") {
      if (!value(v)) return std::nullopt;
      // A discovery port of 0 takes a free one, named in the ready file:
      // tests that run side by side never share one.
      const bool discovery = a == "--discovery-port";
      // Binding the chosen field lets both ports share one parse and one message; they differ in
      // the lowest value allowed.
      int& port = discovery ? o.discovery_port : o.control_port;
      if (!parse_int(v, discovery ? 0 : 1, 65535, port)) {
        message = a + (discovery ? " must be 0 to 65535" : " must be 1 to 65535");
        return std::nullopt;
      }
    } else if (a == "--school") {
      if (!value(o.school_name)) return std::nullopt;
    } else if (a == "--room") {
      if (!value(o.room_name)) return std::nullopt;
    } else if (a == "--consent") {
      if (!value(v)) return std::nullopt;
      // The result is copied into the options only once it is known to hold a value; a repeated
      // --consent replaces the earlier one.
      auto c = parse_consent(v);
      if (!c) {
        message = "--consent must be grant, deny, no-token or wait:SECONDS";
        return std::nullopt;
      }
      o.consent = *c;
    } else if (a == "--log") {
      if (!value(o.log_path)) return std::nullopt;
    } else if (a == "--control") {
      if (!value(o.control_path)) return std::nullopt;
    } else if (a == "--ready-file") {
      if (!value(o.ready_path)) return std::nullopt;
    } else if (a == "--run-seconds" || a == "--power-delay" || a == "--restart-seconds" ||
               a == "--shutdown-seconds" || a == "--stall-seconds") {
      if (!value(v)) return std::nullopt;
      // The last branch takes whatever name is left, so a name added to the condition above needs
      // its own arm here or it would set stall_seconds.
      double& d = a == "--run-seconds"       ? o.run_seconds
                  : a == "--power-delay"     ? o.power_delay
                  : a == "--restart-seconds" ? o.restart_seconds
                  : a == "--shutdown-seconds" ? o.shutdown_seconds
                                               : o.stall_seconds;
      if (!parse_seconds(v, d)) {
        message = a + " must be a number of seconds";
        return std::nullopt;
      }
    } else if (a == "--flood" || a == "--trickle" || a == "--screen-bytes" || a == "--still-screens") {
      if (!value(v)) return std::nullopt;
      int& n = a == "--flood"           ? o.flood
               : a == "--trickle"       ? o.trickle
               : a == "--screen-bytes" ? o.screen_bytes
                                        : o.still_screens;
      // The limit follows the option and also feeds the message, so the two cannot drift apart.
      // Zero is accepted for all four; for --screen-bytes the limit is 8 MiB.
      const int most = a == "--flood" ? 5000 : a == "--trickle" ? 64 : a == "--screen-bytes" ? 8388608 : MAX_AGENTS;
      if (!parse_int(v, 0, most, n)) {
        message = a + " must be 0 to " + std::to_string(most);
        return std::nullopt;
      }
    } else if (a == "--flood-address" || a == "--trickle-address") {
      std::string& address = a == "--flood-address" ? o.flood_address : o.trickle_address;
      if (!value(address)) return std::nullopt;
      if (!is_loopback_address(address)) {
        message = a + " must be an IPv4 address inside 127.0.0.0/8";
        return std::nullopt;
      }
    } else if (a == "--trickle-interval") {
      if (!value(v)) return std::nullopt;
      // parse_seconds lets 0 pass, but the gap between two bytes has to be positive, hence the
      // second test.
      if (!parse_seconds(v, o.trickle_interval) || o.trickle_interval <= 0) {
        message = "--trickle-interval must be a number of seconds";
        return std::nullopt;
      }
    } else if (a == "--http-threads") {
      if (!value(v)) return std::nullopt;
      if (!parse_int(v, 2, 512, o.http_threads)) {
        message = "--http-threads must be 2 to 512";
        return std::nullopt;
      }
    } else {
      message = "unknown option " + a + "\n" + usage_text();
      return std::nullopt;
    }
  }
  // Equal flags mean that neither or both were given, and either case is an error. Giving the same
  // option twice is not: the last value wins.
  if (have_key == have_hash) {
    message = "give exactly one of --key KEY and --key-hash HASH";
    return std::nullopt;
  }
  // The stored form of a key is the SHA-256 of its UTF-8 text as typed.
  o.access_key_hash = have_key ? lan_protocol::hex_lower(lan_protocol::sha256(key)) : key_hash;
  return o;
}

}  // namespace agent_sim

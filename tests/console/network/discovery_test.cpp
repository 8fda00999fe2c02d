// Discovery over loopback: the request goes to a test socket (or the
// loopback broadcast address) and crafted replies come back from test sockets
// bound to other 127.0.0.x addresses, straight to the discovering socket.
#include "console/network/discovery.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/concurrency/thread_pool.h"
#include "console/network/network_error.h"
#include "console/platform/udp_socket.h"
#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace deskmora {
namespace {

using lan_protocol::Object;
using lan_protocol::Value;

const std::string HASH = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
const std::string OTHER_HASH = "6b86b273ff34fce19c6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b";
constexpr double ROUND_SECONDS = 0.35;

int free_udp_port() {
  UdpSocket probe;
  probe.bind("127.0.0.1", 0);
  return probe.local_port();
}

Object device_named(const std::string& name, int control_port = 47832) {
  return Object{{"control_port", control_port}, {"computer_name", name}};
}

// A signed reply; `extra` members go after request_nonce and device.
std::string signed_reply(const std::string& hash, const Value& request_nonce, const Value& device,
                         const std::string& kind = "device", Object extra = {}) {
  Object values{{"request_nonce", request_nonce}, {"device", device}};
  for (const auto& [key, value] : extra) values.set(key, value);
  return lan_protocol::write_compact(Value(lan_protocol::signed_payload(kind, hash, values)));
}

// A valid reply padded with a "padding" member to exactly `total` bytes.
std::string reply_of_size(const std::string& nonce, const std::string& name, std::size_t total) {
  const std::size_t base = signed_reply(HASH, nonce, device_named(name), "device", {{"padding", ""}}).size();
  return signed_reply(HASH, nonce, device_named(name), "device", {{"padding", std::string(total - base, 'x')}});
}

void send_from(const std::string& address, const std::string& bytes, int console_port) {
  UdpSocket sender;
  sender.bind(address, 0);
  sender.send_to(bytes, "127.0.0.1", console_port);
}

// Plays the agents' side of one round. The round's clock reads 1, 2, 3, ...
// at its first, second, third reading, so a record's last_seen tells which
// receipt stamped it.
class Round {
 public:
  explicit Round(double timeout = ROUND_SECONDS, const std::string& listen_address = "127.0.0.1",
                 const std::string& broadcast_address = "127.0.0.1") {
    listener_.bind(listen_address, 0);
    listener_.set_timeouts(3.0);
    const int port = listener_.local_port();
    result_ = std::async(std::launch::async, [this, port, timeout, broadcast_address] {
      return discover_devices(HASH, port, timeout, broadcast_address, [this] { return ++clock_readings_; });
    });
    auto request = listener_.receive(65536);
    if (!request) throw std::runtime_error("no discovery request arrived");
    request_bytes_ = request->bytes;
    console_port_ = request->port;
    auto object = lan_protocol::read_json_object(request_bytes_);
    if (!object || !object->contains("nonce")) throw std::runtime_error("request is not an object with a nonce");
    request_ = *object;
    nonce_ = object->find("nonce")->as_string();
  }

  const std::string& nonce() const { return nonce_; }
  const std::string& request_bytes() const { return request_bytes_; }
  const Object& request() const { return request_; }
  int console_port() const { return console_port_; }
  void reply(const std::string& from, const std::string& bytes) { send_from(from, bytes, console_port_); }
  std::vector<DeviceRecord> finish() { return result_.get(); }

 private:
  UdpSocket listener_;
  std::atomic<int> clock_readings_{0};
  std::future<std::vector<DeviceRecord>> result_;
  std::string request_bytes_;
  Object request_;
  std::string nonce_;
  int console_port_ = 0;
};

TEST(DiscoveryTest, RequestIsOneCompactSignedDatagram) {
  Round round;
  const std::regex shape(
      R"(\{"kind":"discover","timestamp":\d+,"nonce":"[0-9a-f]{32}","console":"QuorvaneDeskmora","signature":"[0-9a-f]{64}"\})");
  EXPECT_TRUE(std::regex_match(round.request_bytes(), shape)) << round.request_bytes();
  EXPECT_TRUE(lan_protocol::verify_payload(round.request(), HASH, "discover"));
  EXPECT_FALSE(lan_protocol::verify_payload(round.request(), OTHER_HASH, "discover"));
  EXPECT_TRUE(round.finish().empty());
}

TEST(DiscoveryTest, EveryCallUsesAFreshNonce) {
  std::string first;
  {
    Round round;
    first = round.nonce();
    round.finish();
  }
  Round again;
  EXPECT_NE(again.nonce(), first);
  again.finish();
}

struct FilterCase {
  const char* description;
  std::function<std::string(const std::string& nonce)> datagram;
  bool accepted;
};

void PrintTo(const FilterCase& row, std::ostream* out) { *out << row.description; }

std::string now_minus(std::int64_t seconds) { return std::to_string(lan_protocol::wall_whole_seconds() - seconds); }

const FilterCase FILTER_CASES[] = {
    {"a valid reply", [](const std::string& n) { return signed_reply(HASH, n, device_named("crafted")); }, true},
    {"invalid UTF-8",
     [](const std::string& n) {
       std::string text = signed_reply(HASH, n, device_named("crafted\x01"));
       text.replace(text.find("\\u0001"), 6, "\xff");
       return text;
     },
     false},
    {"a byte-order mark first",
     [](const std::string& n) { return "\xEF\xBB\xBF" + signed_reply(HASH, n, device_named("crafted")); }, false},
    {"not JSON", [](const std::string&) { return std::string("device please"); }, false},
    {"cut JSON",
     [](const std::string& n) {
       std::string text = signed_reply(HASH, n, device_named("crafted"));
       text.pop_back();
       return text;
     },
     false},
    {"an array",
     [](const std::string& n) { return "[" + signed_reply(HASH, n, device_named("crafted")) + "]"; }, false},
    {"no request_nonce",
     [](const std::string&) {
       return lan_protocol::write_compact(
           Value(lan_protocol::signed_payload("device", HASH, Object{{"device", device_named("crafted")}})));
     },
     false},
    {"request_nonce of another kind",
     [](const std::string&) { return signed_reply(HASH, Value(5), device_named("crafted")); }, false},
    {"another request's nonce",
     [](const std::string&) { return signed_reply(HASH, lan_protocol::random_hex(16), device_named("crafted")); },
     false},
    {"request_nonce in upper case",
     [](const std::string& n) {
       std::string upper = n;
       for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       return signed_reply(HASH, upper, device_named("crafted"));
     },
     false},
    {"signed with another key",
     [](const std::string& n) { return signed_reply(OTHER_HASH, n, device_named("crafted")); }, false},
    {"61 s old",
     [](const std::string& n) {
       return signed_reply(HASH, n, device_named("crafted"), "device",
                           {{"timestamp", lan_protocol::wall_whole_seconds() - 61}});
     },
     false},
    {"61 s ahead",
     [](const std::string& n) {
       return signed_reply(HASH, n, device_named("crafted"), "device",
                           {{"timestamp", lan_protocol::wall_whole_seconds() + 61}});
     },
     false},
    {"30 s old", [](const std::string& n) {
       return signed_reply(HASH, n, device_named("crafted"), "device", {{"timestamp", Value(now_minus(30))}});
     },
     true},
    {"kind other than device",
     [](const std::string& n) { return signed_reply(HASH, n, device_named("crafted"), "other"); }, false},
    {"altered after signing",
     [](const std::string& n) {
       std::string text = signed_reply(HASH, n, device_named("crafted"));
       text.replace(text.find("crafted"), 7, "CRAFTED");
       return text;
     },
     false},
    {"signature in upper case",
     [](const std::string& n) {
       auto payload = lan_protocol::signed_payload("device", HASH,
                                                   Object{{"request_nonce", n}, {"device", device_named("crafted")}});
       std::string signature = payload.find("signature")->as_string();
       for (char& ch : signature) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       payload.set("signature", signature);
       return lan_protocol::write_compact(Value(payload));
     },
     false},
    {"short agent nonce",
     [](const std::string& n) {
       return signed_reply(HASH, n, device_named("crafted"), "device", {{"nonce", "0123456789abcde"}});
     },
     false},
    {"no device", [](const std::string& n) {
       return lan_protocol::write_compact(
           Value(lan_protocol::signed_payload("device", HASH, Object{{"request_nonce", n}})));
     },
     false},
    {"device null", [](const std::string& n) { return signed_reply(HASH, n, Value()); }, false},
    {"device an array", [](const std::string& n) { return signed_reply(HASH, n, Value(lan_protocol::Array{})); },
     false},
    {"device a string", [](const std::string& n) { return signed_reply(HASH, n, Value("crafted")); }, false},
    {"device an empty object", [](const std::string& n) { return signed_reply(HASH, n, Value(Object{})); }, true},
    {"exactly 16384 bytes", [](const std::string& n) { return reply_of_size(n, "crafted", 16384); }, true},
    {"16385 bytes", [](const std::string& n) { return reply_of_size(n, "crafted", 16385); }, false},
    {"60000 bytes", [](const std::string& n) { return reply_of_size(n, "crafted", 60000); }, false},
};

class DiscoveryFilterTest : public ::testing::TestWithParam<FilterCase> {};

// The crafted datagram comes first; a good reply from another address after
// it proves that a skipped datagram does not end the round.
TEST_P(DiscoveryFilterTest, SkipsOrAcceptsAndKeepsListening) {
  const FilterCase& c = GetParam();
  Round round;
  round.reply("127.0.0.20", c.datagram(round.nonce()));
  round.reply("127.0.0.21", signed_reply(HASH, round.nonce(), device_named("good")));
  const std::vector<DeviceRecord> found = round.finish();
  std::vector<DeviceKey> keys;
  for (const DeviceRecord& r : found) keys.push_back(r.key());
  if (c.accepted) {
    EXPECT_EQ(keys, (std::vector<DeviceKey>{DeviceKey("127.0.0.20:47832"), DeviceKey("127.0.0.21:47832")}));
  } else {
    EXPECT_EQ(keys, std::vector<DeviceKey>{DeviceKey("127.0.0.21:47832")});
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DiscoveryFilterTest, ::testing::ValuesIn(FILTER_CASES),
                         [](const ::testing::TestParamInfo<FilterCase>& row) {
                           std::string name = row.param.description;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(DiscoveryTest, RecordComesFromTheSourceAddressAndTheDescription) {
  Round round;
  Object device{{"control_port", 48123}, {"computer_name", "PC-07"}, {"address", "10.1.2.3"},
                {"student_name", "Somsri"}, {"logged_in", true}, {"monitor_count", 2}};
  round.reply("127.0.0.22", signed_reply(HASH, round.nonce(), device));
  const std::vector<DeviceRecord> found = round.finish();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].address, "127.0.0.22");
  EXPECT_EQ(found[0].port, 48123);
  EXPECT_EQ(found[0].computer_name, "PC-07");
  EXPECT_EQ(found[0].student_name, "Somsri");
  EXPECT_TRUE(found[0].logged_in);
  EXPECT_EQ(found[0].monitor_count, 2);
  // Stamped on the clock the round was given, not on one of its own.
  EXPECT_EQ(found[0].last_seen, 1.0);
}

TEST(DiscoveryTest, LaterReplyOfOneKeyReplacesTheEarlierInItsPlace) {
  Round round;
  round.reply("127.0.0.30", signed_reply(HASH, round.nonce(), device_named("first")));
  round.reply("127.0.0.31", signed_reply(HASH, round.nonce(), device_named("other")));
  round.reply("127.0.0.30", signed_reply(HASH, round.nonce(), device_named("second")));
  const std::vector<DeviceRecord> found = round.finish();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].key().text(), "127.0.0.30:47832");
  EXPECT_EQ(found[0].computer_name, "second");
  EXPECT_EQ(found[1].computer_name, "other");
  // Each record carries the time its own reply was received.
  EXPECT_EQ(found[0].last_seen, 3.0);
  EXPECT_EQ(found[1].last_seen, 2.0);
}

TEST(DiscoveryTest, TwoControlPortsAtOneAddressAreTwoRecords) {
  Round round;
  round.reply("127.0.0.32", signed_reply(HASH, round.nonce(), device_named("a", 47832)));
  round.reply("127.0.0.32", signed_reply(HASH, round.nonce(), device_named("b", 48000)));
  const std::vector<DeviceRecord> found = round.finish();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].key().text(), "127.0.0.32:47832");
  EXPECT_EQ(found[1].key().text(), "127.0.0.32:48000");
}

TEST(DiscoveryTest, ReplayedReplyOfAnEarlierRoundIsSkipped) {
  std::string recorded;
  {
    Round first;
    recorded = signed_reply(HASH, first.nonce(), device_named("earlier"));
    first.reply("127.0.0.33", recorded);
    ASSERT_EQ(first.finish().size(), 1u);
  }
  Round second;
  second.reply("127.0.0.33", recorded);
  EXPECT_TRUE(second.finish().empty());
}

TEST(DiscoveryTest, ReplyLateInTheWindowIsStillCollected) {
  Round round(0.6);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the agent answers late, as agents may
  round.reply("127.0.0.34", signed_reply(HASH, round.nonce(), device_named("late")));
  EXPECT_EQ(round.finish().size(), 1u);
}

TEST(DiscoveryTest, LoopbackBroadcastReachesAListenerOnEveryAddress) {
  Round round(ROUND_SECONDS, "0.0.0.0", "127.255.255.255");
  round.reply("127.0.0.35", signed_reply(HASH, round.nonce(), device_named("broadcast")));
  const std::vector<DeviceRecord> found = round.finish();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].computer_name, "broadcast");
}

TEST(DiscoveryTest, NoAgentGivesAnEmptyListAfterTheTimeout) {
  const int port = free_udp_port();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<DeviceRecord> found = discover_devices(HASH, port, 0.9, "127.0.0.1");
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(found.empty());
  EXPECT_GE(elapsed, 0.9);
  EXPECT_LT(elapsed, 1.4);
}

TEST(DiscoveryTest, ARoundOnAClosingPoolStopsListeningAtOnce) {
  const int port = free_udp_port();
  ThreadPool pool(1, "Round");
  std::promise<void> listening;
  std::future<std::vector<DeviceRecord>> found;
  std::packaged_task<std::vector<DeviceRecord>()> round([&] {
    listening.set_value();
    return discover_devices(HASH, port, 60.0, "127.0.0.1");
  });
  found = round.get_future();
  ASSERT_TRUE(pool.submit([&] { round(); }));
  listening.get_future().wait();
  const auto closed = std::chrono::steady_clock::now();
  pool.shutdown(true);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  EXPECT_TRUE(found.get().empty());
  // A 60 s window, given up within a socket wait or two (0.15 s each).
  EXPECT_LT(elapsed, 5.0);
}

TEST(DiscoveryTest, AWholeClassroomAnsweringAtOnceIsAllReceived) {
  constexpr int AGENTS = 250;
  std::vector<UdpSocket> agents(AGENTS);
  for (int i = 0; i < AGENTS; ++i) agents[i].bind("127.0.1." + std::to_string(i + 1), 0);
  // What is tested is the room in the socket's buffer: the replies are all
  // queued within milliseconds, and the window leaves time to verify 250
  // signatures on a busy machine under a sanitizer (0.8 s did not).
  Round round(3.0);
  std::vector<std::string> replies;
  for (int i = 0; i < AGENTS; ++i) {
    Object device{{"control_port", 47832},
                  {"computer_name", "LAB-" + std::to_string(i + 1)},
                  {"school_name", "Demonstration School"},
                  {"room_name", "Computer Room 3"},
                  {"student_name", "Student number " + std::to_string(i + 1)},
                  {"logged_in", true},
                  {"app_version", "3.3.3"},
                  {"device_id", lan_protocol::random_hex(16)},
                  {"monitor_count", 1 + i % 2},
                  {"capabilities", lan_protocol::Array{"remote_assistance", "screen", "lock"}}};
    replies.push_back(signed_reply(HASH, round.nonce(), device));
  }
  for (int i = 0; i < AGENTS; ++i) agents[i].send_to(replies[i], "127.0.0.1", round.console_port());
  const std::vector<DeviceRecord> found = round.finish();
  ASSERT_EQ(found.size(), static_cast<std::size_t>(AGENTS));
  for (int i = 0; i < AGENTS; ++i) EXPECT_EQ(found[i].computer_name, "LAB-" + std::to_string(i + 1));
}

TEST(DiscoveryTest, SystemErrorsCarryThePrefix) {
  const std::string prefix = "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: ";
  const std::string addresses[] = {"no such host.invalid", "300.1.1.1"};
  for (const std::string& address : addresses) {
    try {
      discover_devices(HASH, 47831, 0.2, address);
      ADD_FAILURE() << address << " did not fail";
    } catch (const TeacherNetworkError& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
      EXPECT_GT(text.size(), prefix.size()) << text;
    }
  }
}

// Runs in the death test's child: with no file descriptor left, socket()
// itself fails.
[[noreturn]] void discover_without_descriptors() {
  rlimit none{};
  setrlimit(RLIMIT_NOFILE, &none);
  try {
    discover_devices(HASH, 47831, 0.2, "127.0.0.1");
  } catch (const TeacherNetworkError& error) {
    std::exit(std::string(error.what()) == "Too many open files" ? 0 : 3);
  }
  std::exit(4);
}

TEST(DiscoveryDeathTest, NoSocketGivesTheSystemsTextAlone) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need spare descriptors (they probe memory
  // through a pipe), so with none left they report faults that aren't there.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(discover_without_descriptors(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace deskmora

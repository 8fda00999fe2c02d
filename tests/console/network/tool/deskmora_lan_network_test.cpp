// deskmora-lan's network subcommands as a person runs them: the real binary
// against a raw-socket agent on 127.0.0.1 and, for discovery, a test socket
// that answers the request itself. Failures must print the console's texts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/udp_socket.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"
#include "raw_http_server.h"

extern char** environ;

namespace deskmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string HASH = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The tool with standard input from `input`; outputs go to files so nothing
// can block on a pipe. start() returns at once, finish() waits (bounded).
class Tool {
 public:
  Tool(const std::vector<std::string>& args, const std::string& input = "") {
    dir_ = fs::temp_directory_path() / ("deskmora-lan-net-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter_++));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir_ / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = std::string(DESKMORA_BUILD_DIR) + "/deskmora-lan";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~Tool() {
    if (pid_ > 0) finish();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  ToolRun finish() {
    ToolRun run;
    if (pid_ <= 0) {
      ADD_FAILURE() << "deskmora-lan did not start";
      return run;
    }
    int status = 0;
    for (int i = 0; i < 1000; ++i) {  // 10 s at most
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.status == -1) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      ADD_FAILURE() << "deskmora-lan did not finish";
    }
    pid_ = -1;
    run.out = slurp(dir_ / "out");
    run.err = slurp(dir_ / "err");
    return run;
  }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
  pid_t pid_ = -1;
};

ToolRun run_tool(const std::vector<std::string>& args, const std::string& input = "") {
  return Tool(args, input).finish();
}

std::string body_of(const std::string& request) {
  const std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string first_line(const std::string& request) { return request.substr(0, request.find("\r\n")); }

struct HttpCommandCase {
  const char* description;
  std::vector<std::string> args;  // after ADDRESS:PORT HASH is put in second and third place
  std::string input;
  std::string request_line;
  std::string body;
};

TEST(DeskmoraLanNetworkTest, HttpSubcommandsSendTheConsolesRequests) {
  const std::string thai = "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5";
  const HttpCommandCase cases[] = {
      {"status", {"status"}, "", "GET /api/status HTTP/1.1", ""},
      {"restart", {"command", "@", "@", "restart"}, "", "POST /api/command HTTP/1.1", R"({"command":"restart"})"},
      {"message", {"message", "@", "@", "  " + thai + " "}, "", "POST /api/command HTTP/1.1",
       R"({"command":"message","message":")" + thai + R"("})"},
      {"lock", {"lock", "@", "@", "--message", "wait", "--duration", "10"}, "", "POST /api/command HTTP/1.1",
       R"({"command":"lock","message":"wait","duration_seconds":30})"},
      {"lock with defaults", {"lock"}, "", "POST /api/command HTTP/1.1",
       "{\"command\":\"lock\",\"message\":\"\xe0\xb8\x84\xe0\xb8\xa3\xe0\xb8\xb9\xe0\xb8\xa5\xe0\xb9\x87\xe0\xb8\xad"
       "\xe0\xb8\x81\xe0\xb8\xab\xe0\xb8\x99\xe0\xb9\x89\xe0\xb8\xb2\xe0\xb8\x88\xe0\xb8\xad\xe0\xb8\x8a\xe0\xb8\xb1"
       "\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x84\xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\xa7\",\"duration_seconds\":300}"},
      {"unlock", {"unlock"}, "", "POST /api/command HTTP/1.1", R"({"command":"unlock"})"},
      {"remote request", {"remote-request"}, "", "POST /api/remote/request HTTP/1.1",
       R"({"teacher_label":"Deskmora v1.0.4"})"},
      {"remote event", {"remote-event", "@", "@", "tok", "--monitor", "2"}, R"({"action":"move","x":0.5,"y":0.25})",
       "POST /api/remote/event HTTP/1.1",
       R"({"session_token":"tok","monitor":2,"event":{"action":"move","x":0.5,"y":0.25}})"},
      {"remote stop", {"remote-stop", "@", "@", "t\xc3\xb6k"}, "", "POST /api/remote/stop HTTP/1.1",
       R"({"session_token":"t\u00f6k"})"},
  };
  for (const HttpCommandCase& c : cases) {
    RawHttpServer server({send(json_reply("HTTP/1.1 200 OK", "{\"ok\":true,\"message\":\"" + thai + "\"}"))});
    std::vector<std::string> args = c.args;
    if (args.size() == 1) args.insert(args.end(), {"@", "@"});
    args[1] = "127.0.0.1:" + std::to_string(server.port());
    args[2] = HASH;
    const ToolRun run = run_tool(args, c.input);
    EXPECT_EQ(run.status, 0) << c.description << ": " << run.err;
    EXPECT_EQ(run.out, "{\"ok\":true,\"message\":\"" + thai + "\"}") << c.description;
    const std::string request = server.request();
    EXPECT_EQ(first_line(request), c.request_line) << c.description;
    EXPECT_EQ(body_of(request), c.body) << c.description;
  }
}

TEST(DeskmoraLanNetworkTest, FailuresPrintTheConsolesTexts) {
  struct FailureCase {
    const char* description;
    std::vector<Step> reply;
    bool refused;
    std::vector<std::string> extra;
    std::string command;
    std::string expected_err;
  };
  const FailureCase cases[] = {
      {"refused", {}, true, {}, "status", "deskmora-lan: status: เชื่อมต่อ 127.0.0.1 ไม่สำเร็จ: Connection refused\n"},
      {"named", {}, true, {"--name", "PC-01"}, "status",
       "deskmora-lan: status: เชื่อมต่อ PC-01 ไม่สำเร็จ: Connection refused\n"},
      {"agent message", {send(json_reply("HTTP/1.1 403 Forbidden", "{\"message\":\"no\\nway\"}"))}, false, {},
       "unlock", "deskmora-lan: unlock: no way\n"},
      {"time-out", {stall()}, false, {"--timeout", "0.3"}, "status",
       "deskmora-lan: status: เชื่อมต่อ 127.0.0.1 ไม่สำเร็จ: timed out\n"},
  };
  for (const FailureCase& c : cases) {
    std::optional<RawHttpServer> server;
    int port = refused_port();
    if (!c.refused) {
      server.emplace(c.reply);
      port = server->port();
    }
    std::vector<std::string> args{c.command, "127.0.0.1:" + std::to_string(port), HASH};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 3) << c.description;
    EXPECT_EQ(run.out, "") << c.description;
    EXPECT_EQ(run.err, c.expected_err) << c.description;
  }
}

TEST(DeskmoraLanNetworkTest, MisuseIsAUsageError) {
  struct UsageCase {
    std::vector<std::string> args;
    std::string expected_err;
  };
  const UsageCase cases[] = {
      {{"command", "127.0.0.1:1", HASH, "reboot"}, "deskmora-lan: command: Unsupported classroom command\n"},
      {{"message", "127.0.0.1:1", HASH, " \t "}, "deskmora-lan: message: Message is required\n"},
      {{"status", "127.0.0.1", HASH}, "deskmora-lan: status: expected ADDRESS:PORT, got \"127.0.0.1\"\n"},
      {{"status", "127.0.0.1:0", HASH},
       "deskmora-lan: status: PORT: expected a whole number from 1 to 65535, got \"0\"\n"},
      {{"screen", "127.0.0.1:1", HASH}, "deskmora-lan: screen: --out FILE is required\n"},
      {{"status", "127.0.0.1:1", HASH, "--timeout", "soon"},
       "deskmora-lan: status: --timeout: expected seconds above 0, got \"soon\"\n"},
  };
  for (const UsageCase& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.err, c.expected_err);
  }
}

TEST(DeskmoraLanNetworkTest, ScreenWritesTheJpegToTheFile) {
  const std::string jpeg = "\xff\xd8\xff\xe0 not really a picture \xff\xd9";
  RawHttpServer server({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, jpeg))});
  const fs::path out = fs::temp_directory_path() / ("deskmora-lan-shot-" + std::to_string(::getpid()) + ".jpg");
  const ToolRun run =
      run_tool({"screen", "127.0.0.1:" + std::to_string(server.port()), HASH, "--out", out.string(), "--width", "100"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(out), jpeg);
  EXPECT_EQ(run.out, "{\"bytes\":" + std::to_string(jpeg.size()) + ",\"out\":\"" + out.string() + "\"}");
  EXPECT_EQ(first_line(server.request()), "GET /api/screen?width=320&quality=55&monitor=0 HTTP/1.1");
  fs::remove(out);
}

TEST(DeskmoraLanNetworkTest, DiscoverPrintsOneLinePerRecord) {
  UdpSocket listener;
  listener.bind("127.0.0.1", 0);
  listener.set_timeouts(5.0);
  Tool tool({"discover", HASH, "--port", std::to_string(listener.local_port()), "--broadcast", "127.0.0.1",
             "--timeout", "0.4"});
  const auto request = listener.receive(65536);
  ASSERT_TRUE(request.has_value());
  const auto object = lan_protocol::read_json_object(request->bytes);
  ASSERT_TRUE(object.has_value());
  ASSERT_TRUE(lan_protocol::verify_payload(*object, HASH, "discover"));
  const std::string nonce = object->find("nonce")->as_string();
  for (const char* address : {"127.0.0.41", "127.0.0.42"}) {
    const lan_protocol::Object device{{"computer_name", std::string("PC-") + address},
                                      {"capabilities", lan_protocol::Array{"remote_assistance"}}};
    const std::string reply = lan_protocol::write_compact(lan_protocol::Value(lan_protocol::signed_payload(
        "device", HASH, lan_protocol::Object{{"request_nonce", nonce}, {"device", device}})));
    UdpSocket agent;
    agent.bind(address, 0);
    agent.send_to(reply, "127.0.0.1", request->port);
  }
  const ToolRun run = tool.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected =
      R"({"address":"127.0.0.41","port":47832,"computer_name":"PC-127.0.0.41","school_name":"","room_name":"",)"
      R"("student_name":"","logged_in":false,"app_version":"","device_id":"","monitor_count":1,)"
      R"("capabilities":["remote_assistance"],"remote_control_active":false,"key":"127.0.0.41:47832",)"
      R"("identity":"||pc-127.0.0.41"})"
      "\n"
      R"({"address":"127.0.0.42","port":47832,"computer_name":"PC-127.0.0.42","school_name":"","room_name":"",)"
      R"("student_name":"","logged_in":false,"app_version":"","device_id":"","monitor_count":1,)"
      R"("capabilities":["remote_assistance"],"remote_control_active":false,"key":"127.0.0.42:47832",)"
      R"("identity":"||pc-127.0.0.42"})"
      "\n";
  EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace deskmora

// The protocol's hot paths as the console and an agent run them: every
// discovery round reads and verifies one reply per computer, signs one
// request, and every HTTP request to an agent is signed.
#include <string>

#include <benchmark/benchmark.h>

#include "lan_protocol/http_auth.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"
#include "lan_protocol/text.h"

namespace {

namespace lp = lan_protocol;

const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A typical agent's discovery reply, about 600 bytes of compact text.
lp::Object discovery_reply() {
  lp::Object device{
      {"device_id", "LAB2-PC07"},
      {"computer_name", "เครื่อง-07"},
      {"school_name", "โรงเรียนบ้านหนองบัว"},
      {"room_name", "ห้องคอมพิวเตอร์ ๒"},
      {"student_name", "ด.ญ. สมหญิง ใจงาม"},
      {"logged_in", true},
      {"app_version", "3.3.3"},
      {"control_port", 47832},
      {"monitor_count", 2},
      {"capabilities", lp::Array{"screen", "remote_assistance"}},
      {"remote_control_active", false},
  };
  return lp::signed_payload("device", kHash,
                            lp::Object{{"request_nonce", "0123456789abcdef0123456789abcdef"}, {"device", device}});
}

void BM_ReadVerifyDiscoveryReply(benchmark::State& state) {
  const lp::Object reply = discovery_reply();
  const std::string text = lp::write_compact(reply);
  const auto now = lp::read_integer(*reply.find("timestamp"))->to_int64();
  for (auto _ : state) {
    const std::optional<lp::Object> read = lp::read_json_object(text);
    const bool ok = read && lp::verify_payload(*read, kHash, "device", now);
    if (!ok) {
      state.SkipWithError("the reply did not verify");
      break;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadVerifyDiscoveryReply);

// The two halves of the above, to see where the time goes.
void BM_ReadDiscoveryReply(benchmark::State& state) {
  const std::string text = lp::write_compact(discovery_reply());
  for (auto _ : state) {
    benchmark::DoNotOptimize(lp::read_json(text));
  }
}
BENCHMARK(BM_ReadDiscoveryReply);

void BM_VerifyDiscoveryReply(benchmark::State& state) {
  const lp::Object reply = discovery_reply();
  const auto now = lp::read_integer(*reply.find("timestamp"))->to_int64();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lp::verify_payload(reply, kHash, "device", now));
  }
}
BENCHMARK(BM_VerifyDiscoveryReply);

void BM_SignedDiscoveryRequest(benchmark::State& state) {
  const lp::Object values{{"console", "QuorvaneDeskmora"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(lp::write_compact(lp::signed_payload("discover", kHash, values)));
  }
}
BENCHMARK(BM_SignedDiscoveryRequest);

void BM_HttpAuthHeadersPost(benchmark::State& state) {
  // A screen-lock command's body, about 200 bytes.
  const std::string body =
      R"({"command":"lock","message":"กรุณาปิดหน้าต่างเกมและตั้งใจฟังครูอธิบายก่อนนะคะ","duration_seconds":300})";
  for (auto _ : state) {
    benchmark::DoNotOptimize(lp::http_auth_headers("POST", "/api/message", body, kHash));
  }
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_HttpAuthHeadersPost);

}  // namespace

BENCHMARK_MAIN();

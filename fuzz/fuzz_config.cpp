// libFuzzer harness for the config.json loader: any bytes as the file.
//
// Properties checked beyond "no crash, no sanitizer report": every setting
// lies within its range, a problem always comes with its detail, and the
// settings written back read as they were, with no problem (load -> save ->
// reload gives the same settings and the same bytes).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/config/teacher_config.h"
#include "lan_protocol/json_writer.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_config: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const deskmora::ConfigLoad load = deskmora::config_from_text(bytes);
  const deskmora::TeacherConfig& c = load.config;
  if (c.discovery_port < 1024 || c.discovery_port > 65535) fail("port out of range");
  if (!(c.refresh_seconds >= 0.7 && c.refresh_seconds <= 10.0)) fail("refresh out of range");
  if ((c.cards_per_row < deskmora::CARDS_PER_ROW_MIN || c.cards_per_row > deskmora::CARDS_PER_ROW_MAX) &&
      c.cards_per_row != deskmora::CARDS_PER_ROW_WHOLE_ROOM)
    fail("cards per row out of range");
  if ((load.problem == deskmora::ConfigProblem::none) != load.detail.empty()) fail("a problem without its detail");
  if (load.problem != deskmora::ConfigProblem::none && !(c == deskmora::TeacherConfig{}) &&
      load.problem != deskmora::ConfigProblem::wrong_types)
    fail("an unreadable file gave settings");

  std::string text;
  try {
    text = deskmora::config_file_text(c);
  } catch (const lan_protocol::JsonEncodingError&) {
    return 0;  // a hash with a lone surrogate: save_config refuses it whole
  }
  const deskmora::ConfigLoad reread = deskmora::config_from_text(text);
  if (reread.problem != deskmora::ConfigProblem::none) fail("the written text reads with a problem");
  if (!(reread.config == c)) fail("the settings read back differ");
  if (deskmora::config_file_text(reread.config) != text) fail("writing them again gives other bytes");
  return 0;
}

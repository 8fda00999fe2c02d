// libFuzzer harness for the classroom store's loader: any bytes as
// classroom.json, opened by a real store, read through every operation that
// reads the document, saved, and opened again.
//
// Properties checked beyond "no crash, no sanitizer report": the store
// reads back exactly the document it saved (load -> save -> reload gives the
// same document and the same bytes), a readable file is never taken for a
// damaged one, and a damaged one is kept aside with its bytes by the save.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "console/platform/line_end.h"
#include "console/storage/classroom_document.h"
#include "console/storage/classroom_store.h"
#include "console/storage/store_json.h"
#include "support/no_flush_ops.h"

namespace {

namespace fs = std::filesystem;
namespace lp = lan_protocol;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_classroom_store: %s\n", what);
  std::abort();
}


// One directory per process, in memory where the system has it, removed
// when the fuzzer exits.
struct WorkDir {
  WorkDir() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("deskmora-fuzz-store-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  fs::path path;
};

const fs::path& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

deskmora::StoreOptions options() {
  static const auto ops = std::make_shared<deskmora::testing::NoFlushOps>();
  deskmora::StoreOptions o;
  o.file_ops = ops;
  o.clock = [] { return deskmora::LocalTime{2026, 12, 20, 8, 0, 0, 7 * 3600}; };
  return o;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every reading operation over every key the document holds.
void read_everything(const deskmora::ClassroomStore& store) {
  for (const auto& [room, layout] : store.data().find("layouts")->as_object()) {
    const deskmora::Layout l = store.get_layout(room);
    if (l.rows < deskmora::LAYOUT_MIN_SIZE || l.rows > deskmora::LAYOUT_MAX_SIZE) fail("rows out of range");
    if (l.columns < deskmora::LAYOUT_MIN_SIZE || l.columns > deskmora::LAYOUT_MAX_SIZE) fail("columns out of range");
  }
  for (const auto& [identity, record] : store.data().find("devices")->as_object())
    static_cast<void>(store.remembered_device(deskmora::DeviceIdentity(identity)));
  for (const auto& [date, rows] : store.data().find("attendance")->as_object()) {
    const auto all = store.attendance_rows(date);
    const auto one_room = store.attendance_rows(date, "school|room");
    if (one_room.size() > all.size()) fail("a room has more rows than the whole date");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path& dir = work_dir();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  {
    std::ofstream out(dir / deskmora::CLASSROOM_FILE_NAME, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  deskmora::ClassroomStore store(dir, options());
  if (store.found_damaged() == deskmora::read_classroom_document(bytes).has_value())
    fail("the store and the document reader disagree about the file");
  read_everything(store);
  store.save();
  if (store.found_damaged()) {
    if (!store.damaged_copy() || read_all(*store.damaged_copy()) != bytes) fail("the damaged file was not kept");
  }
  const std::string saved = read_all(store.path());
  if (saved != deskmora::document_text(store.data(), deskmora::LINE_END)) fail("the file is not the document's text");

  deskmora::ClassroomStore reread(dir, options());
  if (reread.found_damaged()) fail("the store can't read what it saved");
  if (!(reread.data() == store.data())) fail("the document read back differs from the one saved");
  reread.save();
  if (read_all(reread.path()) != saved) fail("saving the document read back gives other bytes");
  return 0;
}

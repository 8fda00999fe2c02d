// The classroom files at their full size: a classroom document of 60 dates
// of 40 students, 200 computers and 20 room layouts rewritten after each
// attendance pass, and a log of 500,000 entries opened by the history window.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/platform/line_end.h"
#include "console/storage/activity_log.h"
#include "console/storage/classroom_store.h"
#include "console/storage/store_json.h"
#include "lan_protocol/json_reader.h"
#include "support/no_flush_ops.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace lp = lan_protocol;
using deskmora::ClassroomStore;
using deskmora::DeviceRecord;
using deskmora::LocalTime;
using deskmora::testing::NoFlushOps;
using deskmora::testing::TempDir;

constexpr int kDevices = 200;
constexpr int kStudents = 40;
constexpr int kDates = 60;
constexpr int kLayouts = 20;
constexpr std::size_t kLogLines = 500000;


std::vector<DeviceRecord> lab_devices() {
  std::vector<DeviceRecord> devices;
  for (int i = 0; i < kDevices; ++i) {
    DeviceRecord d;
    d.address = "10.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 10);
    d.computer_name = "LAB" + std::to_string(i / kStudents + 1) + "-PC" + std::to_string(i % kStudents + 1);
    d.school_name = "โรงเรียนบ้านหนองบัว";
    d.room_name = "ห้องคอมพิวเตอร์ " + std::to_string(i / kStudents + 1);
    d.student_name = "ด.ญ. สมหญิง ใจงาม " + std::to_string(i);
    d.logged_in = true;
    d.app_version = "3.3.3";
    d.device_id = "LAB-" + std::to_string(i);
    devices.push_back(d);
  }
  return devices;
}


// A store holding the full document: 60 dates × 40 rows, 200 devices, 20 layouts.
ClassroomStore full_store(const fs::path& dir, std::shared_ptr<deskmora::FileOps> ops) {
  deskmora::StoreOptions options;
  options.file_ops = std::move(ops);
  ClassroomStore store(dir, options);
  const auto devices = lab_devices();
  store.remember_devices(devices);
  for (int l = 0; l < kLayouts; ++l) {
    deskmora::TextMap seats;
    for (int s = 0; s < 30; ++s) seats.set(std::to_string(s), devices[static_cast<std::size_t>((l * 30 + s) % kDevices)].identity().text());
    store.save_layout("โรงเรียนบ้านหนองบัว|ห้อง " + std::to_string(l), 5, 6, seats);
  }
  const std::vector<DeviceRecord> class_of_40(devices.begin(), devices.begin() + kStudents);
  for (int day = 0; day < kDates; ++day)
    store.record_attendance(class_of_40, LocalTime{2026, 1 + day / 28, 1 + day % 28, 8, 0, 0, 7 * 3600});
  return store;
}

void record_and_save(benchmark::State& state, std::shared_ptr<deskmora::FileOps> ops) {
  TempDir dir;
  ClassroomStore store = full_store(dir.root(), std::move(ops));
  const auto devices = lab_devices();
  const std::vector<DeviceRecord> class_of_40(devices.begin(), devices.begin() + kStudents);
  int second = 0;
  for (auto _ : state) {
    ++second;
    store.record_attendance(class_of_40, LocalTime{2026, 3, 5, 9, second / 60 % 60, second % 60, 7 * 3600});
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(store.path()));
  state.SetLabel("60 dates x 40 rows, 200 devices, 20 layouts");
}

void BM_RecordAttendanceAndSave(benchmark::State& state) { record_and_save(state, deskmora::system_file_ops()); }
BENCHMARK(BM_RecordAttendanceAndSave)->Unit(benchmark::kMillisecond);

void BM_RecordAttendanceAndSave_NoDiskFlush(benchmark::State& state) {
  record_and_save(state, std::make_shared<NoFlushOps>());
}
BENCHMARK(BM_RecordAttendanceAndSave_NoDiskFlush)->Unit(benchmark::kMillisecond);

void BM_DocumentText(benchmark::State& state) {
  TempDir dir;
  ClassroomStore store = full_store(dir.root(), std::make_shared<NoFlushOps>());
  for (auto _ : state) benchmark::DoNotOptimize(deskmora::document_text(store.data(), deskmora::LINE_END));
}
BENCHMARK(BM_DocumentText)->Unit(benchmark::kMillisecond);

// One log of 500,000 entries of one to three computers each, made once.
const fs::path& big_log() {
  static TempDir dir;
  static const fs::path path = [] {
    const fs::path p = dir.root() / deskmora::AUDIT_FILE_NAME;
    const auto devices = lab_devices();
    std::mt19937 random(7);
    const deskmora::LogAction actions[] = {deskmora::LogAction::message, deskmora::LogAction::lock, deskmora::LogAction::unlock,
                                    deskmora::LogAction::restart, deskmora::LogAction::shutdown};
    std::ofstream out(p, std::ios::binary);
    std::string buffer;
    for (std::size_t i = 0; i < kLogLines; ++i) {
      const std::size_t first = random() % (devices.size() - 3);
      const std::span<const DeviceRecord> targets(devices.data() + first, 1 + random() % 3);
      const LocalTime t{2026, 1 + static_cast<int>(i / 50000), 1, 8, static_cast<int>(i / 60 % 60),
                        static_cast<int>(i % 60), 7 * 3600};
      buffer += deskmora::audit_line(
          deskmora::audit_entry(t, actions[i % 5], targets, "success", "สำเร็จ " + std::to_string(targets.size()) + " เครื่อง"),
          deskmora::LINE_END);
      if (buffer.size() > (1 << 20)) {
        out << buffer;
        buffer.clear();
      }
    }
    out << buffer;
    return p;
  }();
  return path;
}

void BM_AuditEntries300(benchmark::State& state) {
  const fs::path& log = big_log();
  std::size_t count = 0;
  for (auto _ : state) {
    auto entries = deskmora::read_audit_entries(log, 300);
    count = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  if (count != 300) state.SkipWithError("expected 300 entries");
  state.counters["log_MB"] = static_cast<double>(fs::file_size(log)) / 1e6;
}
BENCHMARK(BM_AuditEntries300)->Unit(benchmark::kMillisecond);

// The 500,000-entry log with one 300 MB line at its end, as a fault or a
// hostile writer can leave it: the reader walks no further back than its
// tail bound (8 MiB) and holds no more than a line's bound (1 MiB) of it.
void BM_AuditEntries300_After300MBLine(benchmark::State& state) {
  static TempDir dir;
  static const fs::path log = [] {
    const fs::path p = dir.root() / deskmora::AUDIT_FILE_NAME;
    fs::copy_file(big_log(), p);
    std::ofstream out(p, std::ios::binary | std::ios::app);
    const std::string chunk(1 << 20, 'x');
    out << "{\"action\":\"";
    for (int i = 0; i < 300; ++i) out << chunk;
    out << "\"}" << deskmora::LINE_END;
    return p;
  }();
  std::size_t count = 1;
  for (auto _ : state) {
    auto entries = deskmora::read_audit_entries(log, 300);
    count = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  if (count != 0) state.SkipWithError("expected no entries");
  state.counters["log_MB"] = static_cast<double>(fs::file_size(log)) / 1e6;
}
BENCHMARK(BM_AuditEntries300_After300MBLine)->Unit(benchmark::kMillisecond);

// 300 entries of 1,000 computers each (some 100 KB a line): the largest a
// real log gives, all within the bounds.
void BM_AuditEntries300_ThousandComputersEach(benchmark::State& state) {
  static TempDir dir;
  static const fs::path log = [] {
    const fs::path p = dir.root() / deskmora::AUDIT_FILE_NAME;
    std::vector<DeviceRecord> devices;
    for (int copy = 0; copy < 5; ++copy)
      for (DeviceRecord d : lab_devices()) {
        d.device_id += "-" + std::to_string(copy);
        devices.push_back(std::move(d));
      }
    std::ofstream out(p, std::ios::binary);
    for (int i = 0; i < 300; ++i)
      out << deskmora::audit_line(deskmora::audit_entry(LocalTime{2026, 3, 5, 9, 0, i % 60, 7 * 3600},
                                                        deskmora::LogAction::lock,
                                                        devices, "success", "สำเร็จ 1000 เครื่อง"),
                                  deskmora::LINE_END);
    return p;
  }();
  std::size_t count = 0;
  for (auto _ : state) {
    auto entries = deskmora::read_audit_entries(log, 300);
    count = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(count);
  state.counters["log_MB"] = static_cast<double>(fs::file_size(log)) / 1e6;
}
BENCHMARK(BM_AuditEntries300_ThousandComputersEach)->Unit(benchmark::kMillisecond);

// Reading the whole file and splitting it, then parsing the last 300 lines:
// the cost the tail read avoids.
void BM_AuditEntries300_WholeFile(benchmark::State& state) {
  const fs::path& log = big_log();
  std::size_t count = 0;
  for (auto _ : state) {
    std::ifstream in(log, std::ios::binary);
    std::string content(static_cast<std::size_t>(fs::file_size(log)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
      std::size_t feed = content.find('\n', pos);
      if (feed == std::string::npos) feed = content.size();
      lines.emplace_back(content.data() + pos, feed - pos);
      pos = feed + 1;
    }
    std::vector<lp::Object> entries;
    for (std::size_t i = lines.size(); i-- > 0 && lines.size() - i <= 300;) {
      auto parsed = lp::read_json(lines[i]);
      if (parsed.value && parsed.value->is_object()) entries.push_back(std::move(parsed.value->as_object()));
    }
    count = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  if (count != 300) state.SkipWithError("expected 300 entries");
}
BENCHMARK(BM_AuditEntries300_WholeFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

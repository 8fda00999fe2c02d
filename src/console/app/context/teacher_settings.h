// The teacher's settings in force and config.json, which only this writes:
// the access key's hash and the cards per row, saved when the teacher
// changes them.
#pragma once

#include <filesystem>
#include <utility>

#include "console/config/teacher_config.h"

namespace deskmora {

class TeacherSettings {
 public:
  // `config` as read at start; config.json lives in `directory`.
  TeacherSettings(TeacherConfig config, std::filesystem::path directory)
      : config_(std::move(config)), directory_(std::move(directory)) {}

  const TeacherConfig& current() const { return config_; }
  // Puts `updated` in force and writes config.json. The new values hold for
  // this run also when the write fails (save_config's throw, passed on).
  void save(TeacherConfig updated) {
    config_ = std::move(updated);
    save_config(config_, directory_);
  }

 private:
  TeacherConfig config_;
  std::filesystem::path directory_;
};

}  // namespace deskmora

// The settings object: the one writer of config.json.
#include "console/app/context/teacher_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "support/temp_dir.h"

namespace deskmora::testing {
namespace {

TEST(TeacherSettingsTest, SavingPutsTheValuesInForceAndInConfigJson) {
  TempDir dir;
  TeacherSettings settings(TeacherConfig{}, dir.root());
  TeacherConfig updated = settings.current();
  updated.cards_per_row = 7;
  updated.access_key_hash = "ab";
  settings.save(updated);
  EXPECT_EQ(settings.current().cards_per_row, 7);
  const TeacherConfig reread = load_config(dir.root());
  EXPECT_EQ(reread.cards_per_row, 7);
  EXPECT_EQ(reread.access_key_hash, "ab");
}

TEST(TeacherSettingsTest, AFailedWriteStillPutsTheValuesInForceForThisRun) {
  TempDir dir;
  // A file where the directory should be: the write cannot succeed.
  const auto blocked = dir.root() / "not_a_directory";
  std::ofstream(blocked) << "x";
  TeacherSettings settings(TeacherConfig{}, blocked);
  TeacherConfig updated = settings.current();
  updated.cards_per_row = 3;
  EXPECT_THROW(settings.save(updated), std::system_error);
  EXPECT_EQ(settings.current().cards_per_row, 3);
}

}  // namespace
}  // namespace deskmora::testing

// Windows: the Thai font shipped beside the program, registered for the
// console's own process, so that the family its windows ask for is there
// (Windows itself has no Laksaman and no rule that stands it in for TH
// SarabunPSK).
#ifdef _WIN32
#include "console/platform/windows_headers.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/platform/private_fonts.h"
#include "support/temp_dir.h"

namespace deskmora {
namespace {

namespace fs = std::filesystem;

// The face GDI gives for a request of `family`: the family itself when it is
// there, a stand-in (Tahoma, Microsoft Sans Serif) when not.
std::wstring face_for(const wchar_t* family) {
  LOGFONTW wanted{};
  wanted.lfHeight = -20;
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&wanted);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return face;
}

struct FontsRow {
  const char* description;
  std::vector<std::string> laksaman_files;  // copied from the installed font
  std::vector<std::string> other_files;     // a few bytes of text each
  bool make_folder;
  int added;
  std::vector<std::string> problem_names;  // a word each problem line holds
};

void PrintTo(const FontsRow& row, std::ostream* out) { *out << row.description; }

class PrivateFontsTest : public ::testing::TestWithParam<FontsRow> {};

TEST_P(PrivateFontsTest, RegistersEveryFontFileAndNamesWhatItCannot) {
  const FontsRow& row = GetParam();
  testing::TempDir temp;
  const fs::path folder = temp.root() / "fonts";
  if (row.make_folder) fs::create_directory(folder);
  for (const std::string& name : row.laksaman_files) {
    fs::copy_file(fs::path(DESKMORA_THAI_FONT_DIR) / name, folder / name);
  }
  for (const std::string& name : row.other_files) std::ofstream(folder / name) << "not a font\n";

  const PrivateFonts fonts = add_private_fonts(folder);
  EXPECT_EQ(fonts.added, row.added);
  ASSERT_EQ(fonts.problems.size(), row.problem_names.size());
  for (std::size_t i = 0; i < row.problem_names.size(); ++i) {
    EXPECT_NE(fonts.problems[i].find(row.problem_names[i]), std::string::npos) << fonts.problems[i];
  }
  if (row.added > 0) {
    EXPECT_EQ(face_for(L"Laksaman"), L"Laksaman");
    // Private to this process, and gone with the folder's files.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      RemoveFontResourceExW(entry.path().c_str(), FR_PRIVATE, nullptr);
    }
  }
}

const FontsRow FONTS_ROWS[] = {
    {"regular_and_bold", {"Laksaman.ttf", "Laksaman-Bold.ttf"}, {"Laksaman-copyright.txt"}, true, 2, {}},
    {"a_file_windows_refuses", {"Laksaman.ttf"}, {"broken.ttf"}, true, 1, {"broken.ttf"}},
    {"no_font_file", {}, {"GPL-2.txt"}, true, 0, {"no font file"}},
    {"no_folder", {}, {}, false, 0, {"fonts"}},
};

INSTANTIATE_TEST_SUITE_P(Table, PrivateFontsTest, ::testing::ValuesIn(FONTS_ROWS),
                         [](const ::testing::TestParamInfo<FontsRow>& row_info) {
                           return std::string(row_info.param.description);
                         });

}  // namespace
}  // namespace deskmora
#endif

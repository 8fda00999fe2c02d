// The one search the card filter and "เลือกทั้งหมด" share.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/app/classroom/device_search.h"
#include "support/classroom_fakes.h"

namespace deskmora::testing {
namespace {

struct SearchCase {
  const char* name;
  const char* text;  // as typed
  bool matches;
};

void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

// Against LAB-01 • Straße • Room 4 • 127.0.0.11.
const SearchCase SEARCH_CASES[] = {
    {"empty", "", true},
    {"spaces_only", "   ", true},
    {"computer_name_in_another_case", "lab-01", true},
    {"trimmed", "  lab-01  ", true},
    {"from_one_field_into_the_next", "01 straße ro", true},
    {"room_into_address", "room 4 127.0.0.11", true},
    {"sharp_s_as_typed", "straße", true},
    {"sharp_s_folded_to_ss", "STRASSE", true},
    {"ss_alone", "ss", true},
    {"a_field_not_there", "lab-02", false},
    {"fields_out_of_order", "straße lab-01", false},
};

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, MatchesTheJoinedFieldsCaseFolded) {
  const SearchCase& row = GetParam();
  const DeviceRecord device = make_device({"127.0.0.11", "LAB-01", "Straße", "Room 4"});
  EXPECT_EQ(matches_search(device, search_query(row.text)), row.matches);
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchTest, ::testing::ValuesIn(SEARCH_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace deskmora::testing

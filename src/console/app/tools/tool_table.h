// The tables of the attendance and history windows: a ttk::treeview of
// headed columns and no tree column, with rows tall enough for Thai vowel
// and tone marks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/ui/widget.h"

namespace deskmora {

struct TableColumn {
  const char* id;
  const char* heading;
  int width;           // px
  const char* anchor;  // "w" or "center"
};

// Makes the table as child `name` of `parent`, unplaced.
ui::Widget make_table(const ui::Widget& parent, std::string_view name, const std::vector<TableColumn>& columns);

// Replaces every line of `table` with `rows` (one text per column each).
void fill_table(const ui::Widget& table, const std::vector<std::vector<std::string>>& rows);

// The table's lines as shown, for tests.
std::vector<std::vector<std::string>> table_rows(const ui::Widget& table);

}  // namespace deskmora

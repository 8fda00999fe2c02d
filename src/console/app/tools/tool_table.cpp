#include "console/app/tools/tool_table.h"

#include <algorithm>

#include "console/ui/theme.h"

namespace deskmora {

using ui::from_utf8;
using ui::TclObj;
using ui::Widget;

namespace {

constexpr const char* TABLE_STYLE = "Deskmora.Treeview";

std::vector<Tcl_Obj*> elements(const TclObj& list) {
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, list.get(), &count, &items) != TCL_OK) return {};
  return std::vector<Tcl_Obj*>(items, items + count);
}

// ttk sizes rows by a fixed height that knows nothing of the font; Thai
// marks above and below the line need the font's whole line space.
void define_style(ui::Interp& interp) {
  const int linespace = std::stoi(interp.call({"font", "metrics", "TkDefaultFont", "-linespace"}).str());
  interp.call({"ttk::style", "configure", TABLE_STYLE, "-rowheight", std::max(linespace + 6, 20)});
}

}  // namespace

Widget make_table(const Widget& parent, std::string_view name, const std::vector<TableColumn>& columns) {
  ui::Interp& interp = parent.interp();
  define_style(interp);
  std::vector<TclObj> ids;
  for (const TableColumn& column : columns) ids.emplace_back(column.id);
  Widget table = Widget::create("ttk::treeview", parent, name,
                                {{"-columns", TclObj::list(ids)}, {"-show", "headings"}, {"-style", TABLE_STYLE}});
  for (const TableColumn& column : columns) {
    table.call({"heading", column.id, "-text", from_utf8(column.heading), "-anchor", column.anchor});
    table.call({"column", column.id, "-width", column.width, "-anchor", column.anchor});
  }
  return table;
}

void fill_table(const Widget& table, const std::vector<std::vector<std::string>>& rows) {
  table.call({"delete", table.call({"children", ""})});
  for (const std::vector<std::string>& row : rows) {
    std::vector<TclObj> values;
    values.reserve(row.size());
    for (const std::string& text : row) values.push_back(from_utf8(text));
    table.call({"insert", "", "end", "-values", TclObj::list(values)});
  }
}

std::vector<std::vector<std::string>> table_rows(const Widget& table) {
  std::vector<std::vector<std::string>> rows;
  // The lists stay held while their elements are read.
  const TclObj items = table.call({"children", ""});
  for (Tcl_Obj* item : elements(items)) {
    const TclObj values = table.call({"item", TclObj(item), "-values"});
    std::vector<std::string> row;
    for (Tcl_Obj* value : elements(values)) row.push_back(ui::to_utf8(value));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace deskmora

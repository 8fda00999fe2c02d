#include "console/app/tools/history_window.h"

#include "console/app/tools/history_rows.h"
#include "console/app/tools/tool_table.h"
#include "console/ui/theme.h"

namespace deskmora {

using ui::font;
using ui::from_utf8;
using ui::Widget;

AuditHistoryWindow::AuditHistoryWindow(ConsoleContext& context)
    : ToolWindow(context, "history", "ประวัติคำสั่งและสิทธิ์", {1080, 650}, {800, 480}) {
  Widget::create("label", top_, "heading",
                 {{"-text", from_utf8("ประวัติคำสั่งและการช่วยเหลือระยะไกล")},
                  {"-bg", PANEL},
                  {"-fg", TEXT},
                  {"-anchor", "w"},
                  {"-padx", 18},
                  {"-pady", 12},
                  {"-font", font(FONT_THAI, 24, true)}})
      .pack({{"-side", "top"}, {"-fill", "x"}});

  table_ = make_table(top_, "table",
                      {{"time", "วันเวลา", 180, "w"},
                       {"action", "คำสั่ง", 130, "w"},
                       {"devices", "เครื่องเป้าหมาย", 220, "w"},
                       {"result", "ผล", 90, "w"},
                       {"details", "รายละเอียด", 380, "w"}});
  std::vector<std::vector<std::string>> lines;
  for (const AuditRow& entry : context_.store.audit_rows()) {
    HistoryRow row = history_row(entry);
    lines.push_back({std::move(row.time), std::move(row.action), std::move(row.devices), std::move(row.result),
                     std::move(row.details)});
  }
  fill_table(table_, lines);
  table_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 18}, {"-pady", 18}});
}

AuditHistoryWindow::~AuditHistoryWindow() { destroy_window(); }

}  // namespace deskmora

#include "console/ui/stock_dialogs.h"

#include "console/ui/dialogs.h"
#include "console/ui/theme.h"

namespace deskmora::ui {

namespace {

struct CatalogEntry {
  const char* english;  // the catalog's key, as Tk's dialogs look it up
  const char* thai;
};

// tk_messageBox asks for the words with their "&" accelerator marks, other
// stock dialogs for the plain words (the file dialog's "Cancel"). The Thai
// words carry no mark: Thai letters make no Alt accelerators. The file
// dialog's own texts follow, as Tk's tkfbox.tcl looks them up (it shows only
// on X11; Windows has its own dialog in the system's language); "%1$s" is
// the path it fills in.
constexpr CatalogEntry CATALOG[] = {
    {"&OK", "ตกลง"},
    {"OK", "ตกลง"},
    {"Ok", "ตกลง"},
    {"&Cancel", "ยกเลิก"},
    {"Cancel", "ยกเลิก"},
    {"&Yes", "ใช่"},
    {"Yes", "ใช่"},
    {"&No", "ไม่ใช่"},
    {"No", "ไม่ใช่"},
    {"&Directory:", "โฟลเดอร์:"},
    {"File &name:", "ชื่อไฟล์:"},
    {"File &names:", "ชื่อไฟล์:"},
    {"Files of &type:", "ชนิดไฟล์:"},
    {"&Selection:", "ที่เลือก:"},
    {"&Save", "บันทึก"},
    {"&Open", "เปิด"},
    {"Open", "เปิด"},
    {"Save As", "บันทึกเป็น"},
    {"Show &Hidden Directories", "แสดงโฟลเดอร์ที่ซ่อนไว้"},
    {"Show &Hidden Files and Directories", "แสดงไฟล์และโฟลเดอร์ที่ซ่อนไว้"},
    {"File \"%1$s\" already exists.\nDo you want to overwrite it?",
     "มีไฟล์ \"%1$s\" อยู่แล้ว\nต้องการบันทึกทับไฟล์เดิมหรือไม่"},
    {"Directory \"%1$s\" does not exist.", "ไม่พบโฟลเดอร์ \"%1$s\""},
    {"File \"%1$s\"  does not exist.", "ไม่พบไฟล์ \"%1$s\""},
    {"Cannot change to the directory \"%1$s\".\nPermission denied.",
     "เปิดโฟลเดอร์ \"%1$s\" ไม่ได้\nเพราะไม่มีสิทธิ์เข้าถึงโฟลเดอร์นี้"},
    {"Invalid file name \"%1$s\".", "ชื่อไฟล์ \"%1$s\" ใช้ไม่ได้"},
};

// Runs `words` as a command inside Tk's namespace, where msgcat keeps the
// catalog of Tk's own dialogs (mcset and mc read the caller's namespace).
TclObj call_in_tk_namespace(Interp& interp, std::vector<TclObj> words) {
  words.insert(words.begin(), {TclObj("namespace"), TclObj("inscope"), TclObj("::tk")});
  return interp.call(words);
}

}  // namespace

TclObj dialog_message_font() { return font(FONT_THAI, 16, true); }
TclObj dialog_button_font() { return font(FONT_THAI, 16, true); }

void prepare_stock_dialogs(Interp& interp) {
  interp.assert_ui_thread();
  // Tk loads msgcat with its first dialog; loading it here makes the catalog
  // ready before that.
  interp.call({"package", "require", "msgcat"});
  for (const CatalogEntry& entry : CATALOG) {
    call_in_tk_namespace(interp, {"::msgcat::mcset", DIALOG_LOCALE, from_utf8(entry.english), from_utf8(entry.thai)});
  }
  interp.call({"::msgcat::mclocale", DIALOG_LOCALE});

  // The message box sets its own fonts at the lowest priority
  // (widgetDefault) each time it opens; these win over them. Its buttons are
  // ttk buttons, whose font comes from their style.
  interp.call({"ttk::style", "configure", DIALOG_BUTTON_STYLE, "-font", dialog_button_font(), "-padding",
               TclObj::list({12, 2})});
  interp.call({"option", "add", "*Dialog.msg.font", dialog_message_font(), "startupFile"});
  interp.call({"option", "add", "*Dialog.dtl.font", dialog_message_font(), "startupFile"});
  // Wider than Tk's 3 inches, so lines fitted to BOX_TEXT_WIDTH are not
  // wrapped again (a little to spare for rounding in the measure).
  interp.call({"option", "add", "*Dialog.msg.wrapLength", BOX_TEXT_WIDTH + 8, "startupFile"});
  interp.call({"option", "add", "*Dialog.TButton.style", DIALOG_BUTTON_STYLE, "startupFile"});
  interp.call({"option", "add", "*TkFDialog*TButton.style", DIALOG_BUTTON_STYLE, "startupFile"});
}

std::string stock_button_text(Interp& interp, std::string_view english) {
  return to_utf8(call_in_tk_namespace(interp, {"::msgcat::mc", from_utf8(english)}).get());
}

}  // namespace deskmora::ui

// A label that is a fixed number of lines high and a fixed width wide and
// shows a variable's text cut to fit (ui::fit_text), with the whole text in a
// tooltip when it had to be cut.
#pragma once

#include <string>
#include <string_view>

#include "console/ui/text_fit.h"
#include "console/ui/tooltip.h"
#include "console/ui/variable.h"
#include "console/ui/widget.h"

namespace deskmora::ui {

class FittedLabel {
 public:
  // `label` (a Tk label) shows `text` from now on; the label's own
  // -textvariable is dropped. Both must outlive this object. A text of parts
  // joined by `part_separator` breaks its lines only between parts where
  // they fit (ui::fit_text).
  FittedLabel(Interp& interp, Widget label, StringVar& text, std::string_view part_separator = {});
  FittedLabel(const FittedLabel&) = delete;
  FittedLabel& operator=(const FittedLabel&) = delete;

  // The box: the label's font, `width` px for the text (the label's inner
  // width) and `lines` lines high. Refits the text when any of them changed.
  void set_box(const TclObj& font, int width, int lines);
  // Fits the variable's text again (also done after every write of it).
  void refit();

  const Widget& label() const { return label_; }
  // The text as shown, and whether it had to be cut.
  const std::string& shown() const { return shown_; }
  bool cut() const { return cut_; }
  const Tooltip& tooltip() const { return tooltip_; }

 private:
  Interp& interp_;
  Widget label_;
  StringVar& text_;
  std::string part_separator_;
  Tooltip tooltip_;
  TclObj font_;
  std::string font_text_;
  int width_ = 0;
  int lines_ = 0;
  std::string fitted_for_;  // the full text the label was last fitted for
  std::string shown_;
  bool cut_ = false;
};

}  // namespace deskmora::ui

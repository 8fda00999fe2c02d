#include "console/ui/fitted_label.h"

#include <utility>

namespace deskmora::ui {

FittedLabel::FittedLabel(Interp& interp, Widget label, StringVar& text, std::string_view part_separator)
    : interp_(interp),
      label_(std::move(label)),
      text_(text),
      part_separator_(part_separator),
      tooltip_(interp, label_.path()) {
  // The label's text is ours to set; Tk must not wrap it behind our back.
  label_.configure({{"-textvariable", ""}, {"-wraplength", 0}});
  text_.on_change([this] { refit(); });
}

void FittedLabel::set_box(const TclObj& font, int width, int lines) {
  const std::string font_text = font.str();
  if (font_text == font_text_ && width == width_ && lines == lines_) return;
  font_ = font;
  font_text_ = font_text;
  width_ = width;
  lines_ = lines;
  label_.configure({{"-font", font_}, {"-height", lines_}});
  fitted_for_.clear();
  refit();
}

void FittedLabel::refit() {
  std::string full = text_.get();
  if (font_.empty_handle()) {
    // No box yet: shown as it is until the first set_box.
    if (full != shown_) label_.configure({{"-text", from_utf8(full)}});
    shown_ = full;
    fitted_for_ = std::move(full);
    return;
  }
  if (full == fitted_for_ && !fitted_for_.empty()) return;
  FittedText fitted = fit_text(full, width_, lines_, tk_measure(interp_, font_), part_separator_);
  if (fitted.text != shown_) label_.configure({{"-text", from_utf8(fitted.text)}});
  shown_ = std::move(fitted.text);
  cut_ = fitted.cut;
  tooltip_.set_text(cut_ ? full : std::string());
  fitted_for_ = std::move(full);
}

}  // namespace deskmora::ui

// The live view's picture surface on a real X server: through shared memory
// where the server has MIT-SHM (read back from the window with XGetImage),
// the photo where it has not or where the photo is asked for.
#include "console/ui/live_surface.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/gui_harness.h"

// Windows has no shared memory path: its photo is photo_test's.
#ifndef _WIN32
#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/xvfb_server.h"

namespace deskmora::testing {
namespace {

constexpr const char* BACKGROUND = "#020617";
constexpr ui::Rgb BACKGROUND_RGB{0x02, 0x06, 0x17};

// A picture of four flat quarters, `shade` added to each.
ui::RgbaPicture quarters(int width, int height, std::uint8_t shade = 0) {
  const ui::Rgb colours[] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
  ui::RgbaPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const ui::Rgb c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(c.r + shade), c.g, c.b, 255});
    }
  }
  return picture;
}

ui::Rgb colour_at(const ui::RgbaPicture& picture, int x, int y) {
  const std::uint8_t* p = picture.pixel(x, y);
  return {p[0], p[1], p[2]};
}

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class LiveSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "needs a display: run under scripts/with-xvfb";
    interp = make_tk_interp();
    tcl(*interp, {"wm", "withdraw", "."});
  }
  void TearDown() override {
    surface.reset();
    if (interp) interp->try_call({"destroy", "."});
    interp.reset();
  }

  // A 300 x 200 label in a toplevel of its own (on `screen` when given),
  // with a surface over it.
  ui::Widget label_in_window(const std::string& screen = {}) {
    std::vector<ui::TclObj> words{"toplevel", ".w", "-width", 300, "-height", 200};
    if (!screen.empty()) {
      words.emplace_back("-screen");
      words.emplace_back(screen);
    }
    interp->call(words);
    tcl(*interp, {"pack", "propagate", ".w", 0});
    tcl(*interp, {"label", ".w.l", "-bg", BACKGROUND, "-borderwidth", 0, "-highlightthickness", 0, "-padx", 0,
                  "-pady", 0});
    tcl(*interp, {"pack", ".w.l", "-fill", "both", "-expand", 1});
    ui::Widget label(*interp, ".w.l");
    surface = std::make_unique<ui::LiveSurface>(*interp, label, BACKGROUND);
    EXPECT_TRUE(pump_until([&] {
      tcl(*interp, {"update"});
      return label.winfo("ismapped") == "1" && label.winfo("width") == "300";
    }));
    return label;
  }

  void drawn() {
    // Mapping and Expose come at idle turns.
    tcl(*interp, {"update"});
    pump_for(std::chrono::milliseconds(20));
    tcl(*interp, {"update"});
  }

  std::string photo_pixel(int x, int y) { return tcl(*interp, {surface->photo_name(), "get", x, y}); }

  // The pixel at (x, y) of the window the picture is drawn in, as the X
  // server holds it.
  ui::Rgb window_pixel(int x, int y) {
    Tk_Window window =
        Tk_NameToWindow(interp->raw(), surface->drawn_widget().path().c_str(), Tk_MainWindow(interp->raw()));
    Display* display = Tk_Display(window);
    XImage* image = XGetImage(display, Tk_WindowId(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
      ADD_FAILURE() << "XGetImage at " << x << "," << y;
      return {};
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const Visual* visual = Tk_Visual(window);
    auto channel = [pixel](unsigned long mask) {
      int shift = 0;
      while (((mask >> shift) & 1UL) == 0) ++shift;
      return static_cast<std::uint8_t>((pixel & mask) >> shift);
    };
    return {channel(visual->red_mask), channel(visual->green_mask), channel(visual->blue_mask)};
  }

  // The picture's quarters and the room around it, where the label centres
  // a picture of its size.
  void expect_drawn(const ui::RgbaPicture& picture) {
    const int left = (300 - picture.width) / 2, top = (200 - picture.height) / 2;
    const struct {
      int x, y;
    } inside[] = {{1, 1}, {picture.width - 2, 1}, {1, picture.height - 2}, {picture.width - 2, picture.height - 2},
                  {picture.width / 2, picture.height / 2 - 1}};
    for (const auto& at : inside) {
      EXPECT_EQ(window_pixel(left + at.x, top + at.y), colour_at(picture, at.x, at.y)) << at.x << "," << at.y;
    }
    EXPECT_EQ(window_pixel(left - 1, top + 1), BACKGROUND_RGB);
    EXPECT_EQ(window_pixel(left + 1, top - 1), BACKGROUND_RGB);
    EXPECT_EQ(window_pixel(left + picture.width, top + picture.height), BACKGROUND_RGB);
    EXPECT_EQ(window_pixel(0, 0), BACKGROUND_RGB);
    EXPECT_EQ(window_pixel(299, 199), BACKGROUND_RGB);
  }

  std::unique_ptr<ui::Interp> interp;
  std::unique_ptr<ui::LiveSurface> surface;
};

TEST_F(LiveSurfaceTest, SharedMemoryIsUsedWhereTheServerHasItUnlessThePhotoIsAskedFor) {
  const struct {
    const char* value;
    bool shared;
  } rows[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value == nullptr ? "unset" : row.value);
    const ScopedEnv env("DESKMORA_NO_XSHM", row.value);
    label_in_window();
    EXPECT_EQ(surface->shared_memory(), row.shared);
    EXPECT_EQ(surface->next_buffer() != nullptr, row.shared);
    surface.reset();
    tcl(*interp, {"destroy", ".w"});
  }
}

TEST_F(LiveSurfaceTest, AKnownFrameIsDrawnCentredInTheServersPixelsAndAgainOnExpose) {
  const ScopedEnv env("DESKMORA_NO_XSHM", nullptr);
  const ui::Widget label = label_in_window();
  ASSERT_TRUE(surface->shared_memory());
  const ui::RgbaPicture first = quarters(120, 80);
  // Turned into the server's pixels here: no worker wrote them.
  surface->show(first, nullptr, nullptr);
  drawn();
  EXPECT_TRUE(surface->showing());
  EXPECT_EQ(surface->size(), (ui::Size{120, 80}));
  EXPECT_EQ(label.cget("-image"), "");
  expect_drawn(first);

  // A worker writes the next one into the image not shown; only its
  // changed rows go to the window, the rest is already there.
  const std::shared_ptr<ui::PixelBuffer> back = surface->next_buffer();
  ASSERT_TRUE(back);
  ui::RgbaPicture second = first;
  for (int y = 10; y < 20; ++y) {
    for (int x = 0; x < 120; ++x) second.rgba[(static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)) * 4 + 1] = 99;
  }
  ASSERT_TRUE(ui::write_pixels(second, *back));
  const std::vector<ui::RowBand> changed{{10, 10}};
  surface->show(second, &changed, back.get());
  drawn();
  expect_drawn(second);
  // The band's first and last rows and the rows on either side of it.
  for (const int y : {9, 10, 19, 20}) EXPECT_EQ(window_pixel(90 + 5, 60 + y), colour_at(second, 5, y)) << y;
  EXPECT_NE(surface->next_buffer(), back) << "the image shown is not handed out";

  // Written into an image that is no longer the back one: turned again here.
  const ui::RgbaPicture third = quarters(120, 80, 40);
  ASSERT_TRUE(ui::write_pixels(quarters(120, 80, 10), *back));
  surface->show(third, nullptr, back.get());
  drawn();
  expect_drawn(third);

  // Hidden and shown again (unmapped and mapped): the shown image is drawn
  // on the Expose that follows.
  tcl(*interp, {"wm", "withdraw", ".w"});
  drawn();
  tcl(*interp, {"wm", "deiconify", ".w"});
  ASSERT_TRUE(pump_until([&] {
    tcl(*interp, {"update"});
    return label.winfo("ismapped") == "1";
  }));
  drawn();
  expect_drawn(third);

  // A larger picture: a larger pair, the picture whole.
  const ui::RgbaPicture large = quarters(260, 170);
  surface->show(large, nullptr, nullptr);
  drawn();
  expect_drawn(large);
  EXPECT_GE(surface->next_buffer()->size.width, 260);

  surface->hide();
  drawn();
  EXPECT_FALSE(surface->showing());
  EXPECT_EQ(surface->drawn_widget().winfo("ismapped"), "0");
}

TEST_F(LiveSurfaceTest, AServerWithoutSharedMemoryGetsThePhoto) {
  const ScopedEnv env("DESKMORA_NO_XSHM", nullptr);
  XvfbServer plain({"-extension", "MIT-SHM"});
  ASSERT_TRUE(plain.ready()) << "cannot start an Xvfb without MIT-SHM";
  const ui::Widget label = label_in_window(plain.display());
  EXPECT_FALSE(surface->shared_memory());
  EXPECT_EQ(surface->next_buffer(), nullptr);
  const ui::RgbaPicture picture = quarters(120, 80);
  surface->show(picture, nullptr, nullptr);
  drawn();
  EXPECT_EQ(label.cget("-image"), surface->photo_name());
  EXPECT_EQ(surface->drawn_widget().path(), label.path());
  EXPECT_EQ(surface->size(), (ui::Size{120, 80}));
  EXPECT_EQ(photo_pixel(1, 1), "200 30 30");
  EXPECT_EQ(photo_pixel(118, 78), "220 220 40");
  expect_drawn(picture);
  surface->hide();
  EXPECT_EQ(label.cget("-image"), "");
  // Destroyed before its server goes.
  surface.reset();
  tcl(*interp, {"destroy", ".w"});
}

}  // namespace
}  // namespace deskmora::testing

#endif

// Handing pictures to Tk photos (needs a display: run under scripts/with-xvfb).
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/ui/photo.h"
#include "test_pictures.h"

namespace deskmora::ui {
namespace {

using testing::make_picture;

// Drives Photo against a real Tk interpreter and reads the result back through Tcl commands, so
// what is checked is what Tk holds rather than what Photo remembers. Each test gets a new
// interpreter from SetUp, hands pictures to a Photo, and compares sizes, colours and transparency
// pixel by pixel. Photos are locals of the test bodies, so they are destroyed before the fixture's
// interpreter. The last test also covers calls that must be refused, among them one from another
// thread.
class PhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static, so Tcl_FindExecutable runs once per process however many tests run.
    // Tcl wants it called before the first interpreter is created, hence its place ahead of
    // create_tk.
    static const bool found = [] {
      Tcl_FindExecutable(DESKMORA_BUILD_DIR "/imaging_gui_tests");
      return true;
    }();
    (void)found;
#ifndef _WIN32
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
    // dereference a null interp_.
    if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "needs a display: run under scripts/with-xvfb";
#endif
    interp_ = Interp::create_tk("Deskmora");
  }

  std::string eval(std::initializer_list<TclObj> words) { return to_utf8(interp_->call(words).get()); }

  // The photo's "get" answers with three decimal numbers, such as "200 30 30", which are read in
  // the order red, green, blue.
  Rgb photo_pixel(const Photo& photo, int x, int y) {
    std::istringstream in(eval({photo.name(), "get", x, y}));
    int r = -1, g = -1, b = -1;
    in >> r >> g >> b;
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  }

  std::unique_ptr<Interp> interp_;
};

// Every pixel distinct, so a swapped channel, a wrong pitch or an offset shows.
Picture numbered(int width, int height) {
  // The largest size used here is 20 x 11, where the channels reach 134, 132 and 148, so no value
  // wraps round a byte. The first pixel is 1, 2, 3: even a one-pixel picture shows swapped
  // channels.
  return make_picture(width, height, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 13 + 2),
               static_cast<std::uint8_t>((x + y) * 5 + 3)};
  });
}

struct Row {
  int width, height;
};

TEST_F(PhotoTest, ShowsEveryPixelAsGiven) {
  // One photo serves all sizes, so pixels or dimensions left over from a larger picture would be
  // noticed.
  Photo photo(*interp_);
  // Growing, shrinking in one side, then in both, then one pixel.
  const Row rows[] = {{9, 4}, {20, 11}, {20, 3}, {5, 2}, {1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    Picture picture = numbered(row.width, row.height);
    photo.show(picture);
    EXPECT_EQ(photo.size(), (Size{row.width, row.height}));
    EXPECT_EQ(eval({"image", "width", photo.name()}), std::to_string(row.width));
    EXPECT_EQ(eval({"image", "height", photo.name()}), std::to_string(row.height));
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        const std::uint8_t* want = picture.pixel(x, y);
        EXPECT_EQ(photo_pixel(photo, x, y), (Rgb{want[0], want[1], want[2]})) << x << "," << y;
        // Tk keeps transparency apart from colour; "0" means the pixel is opaque. A pixel could
        // have the right colour and still not be seen.
        EXPECT_EQ(eval({photo.name(), "transparency", "get", x, y}), "0") << x << "," << y;
      }
    }
  }
}

// 4-byte pixels go in as given, also after 3-byte ones and at new sizes.
TEST_F(PhotoTest, ShowsEveryRgbaPixelAsGiven) {
  Photo photo(*interp_);
  // A 3-byte picture goes first, so the 4-byte ones below replace an image of another pixel size.
  photo.show(numbered(6, 6));
  const Row rows[] = {{9, 4}, {20, 11}, {20, 3}, {1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    const RgbaPicture picture = to_rgba(numbered(row.width, row.height));
    photo.show(picture);
    EXPECT_EQ(photo.size(), (Size{row.width, row.height}));
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        const std::uint8_t* want = picture.pixel(x, y);
        EXPECT_EQ(photo_pixel(photo, x, y), (Rgb{want[0], want[1], want[2]})) << x << "," << y;
        EXPECT_EQ(eval({photo.name(), "transparency", "get", x, y}), "0") << x << "," << y;
      }
    }
  }
  // 4 x 4 pixels need 64 bytes; with 63 the last pixel would be read beyond the end of the vector.
  RgbaPicture inconsistent = to_rgba(numbered(4, 4));
  inconsistent.rgba.pop_back();
  EXPECT_THROW(photo.show(inconsistent), std::invalid_argument);
}

TEST_F(PhotoTest, ShowsABandOfRowsInPlace) {
  Photo photo(*interp_);
  const RgbaPicture first = to_rgba(numbered(12, 10));
  // Red is at least 189 here and at most 78 in the first picture, so every pixel tells which of
  // the two it came from.
  RgbaPicture second = to_rgba(make_picture(12, 10, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(200 - x), static_cast<std::uint8_t>(y * 3), 77};
  }));
  photo.show(first);
  // The arguments are the first row and the number of rows: 3 and 4 replace rows 3 to 6. Rows 2
  // and 7 must keep the first picture.
  photo.show_rows(second, 3, 4);
  for (int y = 0; y < 10; ++y) {
    const RgbaPicture& want = y >= 3 && y < 7 ? second : first;
    for (int x = 0; x < 12; ++x) {
      const std::uint8_t* p = want.pixel(x, y);
      EXPECT_EQ(photo_pixel(photo, x, y), (Rgb{p[0], p[1], p[2]})) << x << "," << y;
      EXPECT_EQ(eval({photo.name(), "transparency", "get", x, y}), "0") << x << "," << y;
    }
  }
  EXPECT_EQ(photo.size(), (Size{12, 10}));
  // Refused in turn: a band ending at row 11 of 10, a negative first row, and a picture whose
  // height is not the shown one's, even though its rows 0 and 1 exist in both.
  EXPECT_THROW(photo.show_rows(second, 8, 3), std::invalid_argument);
  EXPECT_THROW(photo.show_rows(second, -1, 2), std::invalid_argument);
  EXPECT_THROW(photo.show_rows(to_rgba(numbered(12, 11)), 0, 2), std::invalid_argument);
}

TEST_F(PhotoTest, ALabelShowingItTakesItsSize) {
  Photo photo(*interp_);
  photo.show(testing::solid(212, 119, CARD_PICTURE_BACKGROUND));
  // Border, highlight and padding are all zero, so the label's requested size is the picture's
  // alone.
  eval({"label", ".picture", "-image", photo.name(), "-borderwidth", 0, "-highlightthickness", 0, "-padx", 0,
        "-pady", 0});
  eval({"pack", ".picture"});
  // Tk works out requested sizes at idle time; without the update the label would still report its
  // old size.
  eval({"update"});
  EXPECT_EQ(eval({"winfo", "reqwidth", ".picture"}), "212");
  EXPECT_EQ(eval({"winfo", "reqheight", ".picture"}), "119");
  photo.show(testing::solid(103, 58, {1, 2, 3}));
  eval({"update"});
  EXPECT_EQ(eval({"winfo", "reqwidth", ".picture"}), "103");
  EXPECT_EQ(eval({"winfo", "reqheight", ".picture"}), "58");
}

TEST_F(PhotoTest, TheImageGoesWithItsOwner) {
  std::string name;
  {
    Photo photo(*interp_);
    name = photo.name();
    EXPECT_EQ(eval({"image", "type", name}), "photo");
    // Ownership goes from photo to moved to assigned while the Tk image keeps its name. The
    // emptied objects must not delete it when they are destroyed.
    Photo moved(std::move(photo));
    EXPECT_FALSE(photo.valid());
    EXPECT_EQ(moved.name(), name);
    Photo assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.name(), name);
    EXPECT_NE(eval({"lsearch", "-exact", interp_->call({"image", "names"}), name}), "-1");
  }
  // lsearch gives -1 when the name is not in the list: the last owner has gone out of scope and
  // taken the image with it.
  EXPECT_EQ(eval({"lsearch", "-exact", interp_->call({"image", "names"}), name}), "-1");
}

TEST_F(PhotoTest, MisuseThrows) {
  Photo photo(*interp_);
  Picture broken = numbered(4, 4);
  // 5 bytes where 4 x 4 pixels of 3 bytes need 48.
  broken.rgb.resize(5);
  EXPECT_THROW(photo.show(broken), std::invalid_argument);
  EXPECT_THROW(Photo().show(numbered(2, 2)), std::logic_error);
  // A photo deleted behind its owner's back is an error, not a crash.
  eval({"image", "delete", photo.name()});
  EXPECT_THROW(photo.show(numbered(2, 2)), TclError);
  // Off the UI thread.
  Photo other(*interp_);
  bool refused = false;
  // The exception is caught inside the worker, since one that leaves a thread's function ends the
  // whole process.
  std::thread worker([&] {
    try {
      other.show(numbered(2, 2));
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  // The join comes before the read of the plain bool, so the worker's write is finished and
  // visible.
  worker.join();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace deskmora::ui

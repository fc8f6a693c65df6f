// The paper page as a browser shows it: headless Chromium takes a screenshot
// of a printed receipt's paper.html, and the picture must have the window's
// size, the paper's white and enough dark pixels to be the printed text.
// Chromium is found as $FR_CHROMIUM, else as chromium or chromium-browser on
// PATH; without one the test is skipped.
#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fremu/paper_page.h"
#include "fremu/virtual_printer.h"
#include "printing/escpos.h"
#include "printing/print_attributes.h"
#include "tests/support/chromium.h"
#include "tests/support/cp866.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWindowHeight = 400;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> gray;  // one byte a pixel, row by row
};

bool readPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_GRAY;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->gray.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture->gray.data(), 0, nullptr)) return false;
  return true;
}

// A receipt as the register renders it on the wide layout (where the
// printer centres): a centred bold double-size headline and plain lines,
// each form with its attribute prefix, and the cut.
Bytes receipt() {
  const uint8_t widthBefore = defaultPaperWidth();
  setDefaultPaperWidth(80);
  Bytes out = {0x1B, '@', 0x1B, 't', 17};
  PrintAttributes headline;
  headline.setStyle(PrintAttributes::kStyleHeadline);
  escpos::appendAttributePrefix(headline, &out);
  for (char c : cp866("КАССОВЫЙ ЧЕК\n")) out.push_back(static_cast<uint8_t>(c));
  escpos::appendAttributePrefix(PrintAttributes(), &out);
  for (const char* line : {"Хлеб                     1 x 45.00\n", "ИТОГО                         =45.00\n",
                           "НАЛИЧНЫМИ                     =50.00\n", "СДАЧА                          =5.00\n"}) {
    for (char c : cp866(line)) out.push_back(static_cast<uint8_t>(c));
  }
  escpos::appendEndOfDocument(&out);
  setDefaultPaperWidth(widthBefore);
  return out;
}

TEST(PaperRenderTest, ChromiumShowsTheReceiptAtThePapersWidth) {
  const std::string chromium = findChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH and FR_CHROMIUM is not set: install Debian's chromium";
  TempDir dir;
  VirtualPrinter(dir.path()).feed(receipt());
  const std::string shot = dir.file("paper.png");
  const std::vector<std::string> args = {
      "--window-size=" + std::to_string(PaperPage::kPaperDots) + "," + std::to_string(kWindowHeight),
      "--screenshot=" + shot, "file://" + dir.file("paper.html")};
  ASSERT_EQ(0, runChromium(chromium, dir.file("chromium-profile"), args, dir.file("chromium.log"),
                           dir.file("chromium.log")))
      << readFileText(dir.file("chromium.log"));

  Picture picture;
  ASSERT_TRUE(readPng(shot, &picture)) << readFileText(dir.file("chromium.log"));
  EXPECT_EQ(PaperPage::kPaperDots, picture.width);
  EXPECT_EQ(kWindowHeight, picture.height);
  size_t dark = 0, white = 0;
  for (uint8_t v : picture.gray) {
    if (v < 96) ++dark;
    if (v == 255) ++white;
  }
  // Five lines of text blacken a few thousand pixels; the paper around them
  // stays white.
  EXPECT_GT(dark, 2000u);
  EXPECT_GT(white, picture.gray.size() / 4);
  // The headline is centred: its dark pixels lie in the middle of the line.
  const int headlineRow = 8 + 8 + 18;  // page and block padding, half the double line
  int left = picture.width, right = -1;
  for (int x = 0; x < picture.width; ++x) {
    for (int y = headlineRow - 10; y < headlineRow + 10; ++y) {
      if (picture.gray[static_cast<size_t>(y) * picture.width + x] < 96) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_LT(left, right) << "no headline";
  EXPECT_NEAR(picture.width / 2, (left + right) / 2, 24) << left << ".." << right;
}

}  // namespace

// kudovane-contact-sheet: lays out, in one PNG, the first frame of a folder of frames and
// every frame whose picture differs from the one shown before it, each labelled with its
// number and time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// This program's own copies of the PNG reader and writer.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"
#include "tools/contact-sheet/Font.h"

namespace {

// Tiles are frames at half size under a label strip.
constexpr int kShrink = 2;
// Each font pixel becomes a 2 by 2 block on the sheet.
constexpr int kFontScale = 2;
// Seven glyph rows doubled make 14 pixels, and the other 8 are margin: Compose starts the text 4
// pixels down, which leaves 4 below it.
constexpr int kLabelHeight = sheet::kGlyphHeight * kFontScale + 8;
constexpr int kGap = 6;
// PickTiles stops reading files once it holds this many tiles, so later changes in a long
// recording do not reach the sheet.
constexpr int kMostTiles = 32;
// A frame counts as changed when more than this share of its pixels differ noticeably.
constexpr int kChannelTolerance = 8;
constexpr double kChangedShare = 0.001;

// Pixels lie row by row from the top, four bytes each with no padding between rows; the PNG
// writer's stride and At both depend on that.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // The cast to size_t comes first so that the offset is not computed in int. Nothing checks the
  // range, so x and y must lie inside the image.
  uint8_t *At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t *At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

struct Tile {
  // Position in the sorted file list, counted from 0, not the number in the file's name.
  int frame;
  Image image;
};

struct Options {
  std::string frames;
  std::string out;
  double step = 1.0 / 30;
  int columns = 3;
};

// Asks the decoder for four channels whatever the file holds, so rgba has one layout for all
// images; channels receives the file's own count and is not used.
bool Load(const std::string &path, Image *image) {
  int channels = 0;
  unsigned char *pixels = stbi_load(path.c_str(), &image->width, &image->height, &channels, 4);
  if (!pixels) {
    return false;
  }
  // The decoder's buffer is copied before it is released, so Image owns its pixels and can be
  // moved into a Tile.
  image->rgba.assign(pixels, pixels + static_cast<size_t>(image->width) * image->height * 4);
  stbi_image_free(pixels);
  return true;
}

// Counts pixels with a red, green or blue value off by more than the tolerance; alpha is ignored.
// Images of different sizes differ outright, which also keeps the loop from indexing past the
// smaller one.
bool Differs(const Image &a, const Image &b) {
  if (a.width != b.width || a.height != b.height) {
    return true;
  }
  size_t changed = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > kChannelTolerance) {
        ++changed;
        // One channel is enough: without the break a pixel could be counted up to three times.
        break;
      }
    }
  }
  // The limit is rounded down: 1920 by 1080 gives 2073, so 2074 changed pixels make a new tile,
  // while below 1000 pixels it is 0 and a single one does.
  return changed > static_cast<size_t>(kChangedShare * a.width * a.height);
}

// The frame files of folder (frame-NNNNN.png), in order.
std::vector<std::string> FrameFiles(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code code;
  // With the error code a folder that cannot be opened yields an empty list instead of an
  // exception, and main then reports that it has no frames.
  for (std::filesystem::directory_iterator entry(folder, code), end; !code && entry != end;
       entry.increment(code)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("frame-", 0) == 0 && entry->path().extension() == ".png") {
      files.push_back(entry->path().string());
    }
  }
  // Directory order is unspecified. Sorting as text matches numeric order as long as the numbers
  // are padded to equal length.
  std::sort(files.begin(), files.end());
  return files;
}

// The first frame and each frame that differs from the tile before it.
bool PickTiles(const std::vector<std::string> &files, std::vector<Tile> *tiles) {
  for (size_t i = 0; i < files.size() && static_cast<int>(tiles->size()) < kMostTiles; ++i) {
    Image image;
    if (!Load(files[i], &image)) {
      std::fprintf(stderr, "kudovane-contact-sheet: cannot read %s\n", files[i].c_str());
      return false;
    }
    // The comparison is with the last tile kept, not the previous file, so a slow drift adds up
    // until it passes the limit and earns a tile.
    if (tiles->empty() || Differs(tiles->back().image, image)) {
      tiles->push_back(Tile{static_cast<int>(i), std::move(image)});
    }
  }
  return !tiles->empty();
}

// Draws the set pixels of each glyph and leaves the background and alpha as they are. What runs
// past the right or bottom edge is cut off; left and top must not be negative.
void DrawText(Image &sheet, int left, int top, const std::string &text, uint32_t rgb) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The parameter named sheet does not hide the namespace here, since a name before :: is looked
    // up only among namespaces, types and templates.
    const uint8_t *rows = sheet::Glyph(text[i]);
    for (int gy = 0; gy < sheet::kGlyphHeight; ++gy) {
      for (int gx = 0; gx < sheet::kGlyphWidth; ++gx) {
        if (!(rows[gy] & (0x10 >> gx))) {
          continue;
        }
        // s walks the block of one font pixel: for i = 1, gx = 2, s = 3 and gy = 0, x is left + (6
        // + 2) * 2 + 1 = left + 17 and y is top + 1.
        for (int s = 0; s < kFontScale * kFontScale; ++s) {
          const int x = left + (static_cast<int>(i) * sheet::kAdvance + gx) * kFontScale + s % kFontScale;
          const int y = top + gy * kFontScale + s / kFontScale;
          if (x < sheet.width && y < sheet.height) {
            uint8_t *p = sheet.At(x, y);
            p[0] = static_cast<uint8_t>(rgb >> 16);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb);
          }
        }
      }
    }
  }
}

// Copies frame into sheet at (left, top), every kShrink-th pixel.
void DrawFrame(Image &sheet, int left, int top, const Image &frame) {
  // The division drops an odd last row or column, so the sampled position stays inside the frame.
  for (int y = 0; y < frame.height / kShrink; ++y) {
    for (int x = 0; x < frame.width / kShrink; ++x) {
      const uint8_t *from = frame.At(x * kShrink, y * kShrink);
      uint8_t *to = sheet.At(left + x, top + y);
      std::copy(from, from + 3, to);
      // The sheet stays opaque even where the frame is transparent.
      to[3] = 255;
    }
  }
}

// Used both on the sheet and for the printed list, so the two agree. Frame 45 at the default step
// gives "T 1.50S".
std::string Label(size_t number, const Tile &tile, double step) {
  char text[64];
  std::snprintf(text, sizeof text, "#%zu FRAME %d T %.2fS", number, tile.frame, tile.frame * step);
  return text;
}

// Sizes the grid from the first tile, fills it with opaque grey and draws the tiles row by row.
// tiles must not be empty, which PickTiles ensures by returning false in that case.
Image Compose(const std::vector<Tile> &tiles, const Options &options) {
  const int tileWidth = tiles[0].image.width / kShrink;
  const int tileHeight = tiles[0].image.height / kShrink + kLabelHeight;
  const int columns = std::min<int>(options.columns, static_cast<int>(tiles.size()));
  // Rounds up: 5 tiles in 3 columns need (5 + 2) / 3 = 2 rows.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  Image sheet;
  sheet.width = kGap + columns * (tileWidth + kGap);
  sheet.height = kGap + rows * (tileHeight + kGap);
  sheet.rgba.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 0);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 0x40;
    sheet.rgba[i + 3] = 255;
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    // With 640 by 360 frames in 3 columns, tile 4 falls in column 1 of row 1: left is 6 + 326 =
    // 332 and top is 6 + 208 = 214.
    const int left = kGap + static_cast<int>(i) % columns * (tileWidth + kGap);
    const int top = kGap + static_cast<int>(i) / columns * (tileHeight + kGap);
    DrawText(sheet, left + 2, top + 4, Label(i + 1, tiles[i], options.step), 0xFFFFFF);
    DrawFrame(sheet, left, top + kLabelHeight, tiles[i].image);
  }
  return sheet;
}

const char kUsage[] =
    "Usage: kudovane-contact-sheet FRAMES OUT.png [--step SECONDS] [--columns N]\n"
    "Lays out the first frame of FRAMES/frame-*.png and every frame that differs from the\n"
    "one before it; SECONDS is the time between two frame files (default 1/30).\n"
    "\n"
    "  --step SECONDS  time between two frame files, above 0\n"
    "  --columns N     tiles in a row, above 0\n"
    "  --version       the version\n"
    "  --help          this text\n";

// What the command line asks for: a sheet, or only a text to print.
enum class Ask { kSheet, kHelp, kVersion, kError };

// A number above zero, nothing else in the text.
bool ParsePositive(const char *text, double &out) {
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  // Written as !(value > 0) so that NaN is refused too. The upper bound shuts out infinity and
  // keeps the later cast to int in range.
  if (end == text || *end != '\0' || !(value > 0) || value > 1e9) {
    return false;
  }
  out = value;
  return true;
}

// Options and places may come in any order, and a repeated option keeps its last value. --help and
// --version end the parse at once, before later arguments are looked at.
Ask ParseOptions(int argc, char **argv, Options *options, std::string &error) {
  std::vector<std::string> places;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      return Ask::kHelp;
    }
    if (name == "--version") {
      return Ask::kVersion;
    }
    if (name != "--step" && name != "--columns") {
      // A lone "-" passes as a place.
      if (name.size() > 1 && name[0] == '-') {
        error = "unknown option '" + name + "' (see --help)";
        return Ask::kError;
      }
      places.push_back(name);
      continue;
    }
    if (i + 1 >= argc) {
      error = "option " + name + " needs a value (see --help)";
      return Ask::kError;
    }
    const char *value = argv[++i];
    double number = 0;
    // The cast comparison refuses fractions such as 2.5; ParsePositive runs first, so the value
    // fits an int.
    if (!ParsePositive(value, number) || (name == "--columns" && number != static_cast<int>(number))) {
      error = std::string("bad value '") + value + "' for " + name + " (see --help)";
      return Ask::kError;
    }
    if (name == "--step") {
      options->step = number;
    } else {
      options->columns = static_cast<int>(number);
    }
  }
  if (places.size() != 2) {
    error = "expected FRAMES and OUT.png, got " + std::to_string(places.size()) + " (see --help)";
    return Ask::kError;
  }
  options->frames = places[0];
  options->out = places[1];
  return Ask::kSheet;
}

}  // namespace

// Exits with 2 for a bad command line and 1 when frames cannot be had or the sheet cannot be
// written. The labels go to standard output after the file is written.
int main(int argc, char **argv) {
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, &options, error)) {
    case Ask::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case Ask::kVersion:
      std::puts("kudovane-contact-sheet " KUDOVANE_VERSION);
      return 0;
    case Ask::kError:
      std::fprintf(stderr, "kudovane-contact-sheet: %s\n", error.c_str());
      return 2;
    case Ask::kSheet:
      break;
  }
  std::vector<Tile> tiles;
  if (!PickTiles(FrameFiles(options.frames), &tiles)) {
    std::fprintf(stderr, "kudovane-contact-sheet: no frames in %s\n", options.frames.c_str());
    return 1;
  }
  const Image sheet = Compose(tiles, options);
  if (!stbi_write_png(options.out.c_str(), sheet.width, sheet.height, 4, sheet.rgba.data(),
                      sheet.width * 4)) {
    std::fprintf(stderr, "kudovane-contact-sheet: cannot write %s\n", options.out.c_str());
    return 1;
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    std::printf("%s\n", Label(i + 1, tiles[i], options.step).c_str());
  }
  return 0;
}

// Writes the seed inputs of the still decoders' fuzz targets (fuzz/corpus/png_fuzz/,
// jpeg_fuzz/, bmp_tga_fuzz/, committed) into the folder given: small pictures of the shapes
// the decoders' tests use, from other encoders, and the tests' damaged files.
#include <cstdio>
#include <string>

#include "tests/still/StillFiles.h"

using namespace stillfiles;

// FOLDER is the parent of the targets' folders: each seed goes to FOLDER/target/name. The exit
// status is 2 for a wrong argument count, 1 when at least one seed could not be saved, else 0.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: still_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  auto write = [&](const std::string &target, const std::string &name, const Bytes &bytes) {
    // SaveFile stands left of && so that it runs even after an earlier failure; one bad write
    // leaves ok false for good but does not stop the rest.
    ok = SaveFile(folder + "/" + target + "/" + name, bytes) && ok;
  };
  const Picture photo = Photo(24, 16);
  write("png_fuzz", "gradient.png", StbPng(Gradient()));
  write("png_fuzz", "interlaced.png", SpngInterlaced(Gradient(9, 9)));
  write("png_fuzz", "sixteen-bits.png", Spng16(Gradient(3, 3)));
  write("png_fuzz", "palette.png", SpngPalette(Gradient()));
  write("jpeg_fuzz", "baseline-444.jpg", StbJpeg(photo, 95));
  // Only the quality differs from the seed above: stb's writer halves the chroma at 90 and below.
  write("jpeg_fuzz", "baseline-420.jpg", StbJpeg(photo, 80));
  JpegOptions progressive;
  progressive.progressive = true;
  write("jpeg_fuzz", "progressive.jpg", LibjpegJpeg(photo, progressive));
  JpegOptions arithmetic;
  arithmetic.arithmetic = true;
  write("jpeg_fuzz", "arithmetic.jpg", LibjpegJpeg(photo, arithmetic));
  JpegOptions gray;
  gray.gray = true;
  gray.lumaSampling = 1;
  write("jpeg_fuzz", "gray.jpg", LibjpegJpeg(photo, gray));
  write("bmp_tga_fuzz", "rgb.bmp", StbBmp(Gradient()));
  write("bmp_tga_fuzz", "alpha.bmp", StbBmp32(Gradient()));
  write("bmp_tga_fuzz", "raw.tga", StbTga(Gradient(), false));
  write("bmp_tga_fuzz", "runs.tga", StbTga(Gradient(), true));
  for (const Damaged &damaged : DamagedFiles()) {
    const std::string name = damaged.name;
    // A name without a dot is taken whole, as npos + 1 wraps to 0, and so falls to bmp_tga_fuzz
    // below.
    const std::string extension = name.substr(name.rfind('.') + 1);
    const std::string target = extension == "png"   ? "png_fuzz"
                               : extension == "jpg" ? "jpeg_fuzz"
                                                    : "bmp_tga_fuzz";
    // The prefix keeps a damaged file from replacing a good seed of the same name.
    write(target, "damaged-" + name, damaged.file());
  }
  return ok ? 0 : 1;
}

// Decoding a photographic 3840x2160 still, PNG and JPEG: the worker's load job (the
// module's own decoders, file read included), beside the stand-in host's loader, stb_image,
// and beside libjpeg-turbo alone, reading and decoding the same file on this thread; and a
// photographic 1920x1080 still WebP on the worker beside libwebp's still decoder alone.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>

#include <jpeglib.h>
#include <stb_image_write.h>
#include <webp/decode.h>

#include "bench/pairs/Fixtures.h"
#include "image/PictureLoadJob.h"
#include "image/still/StillDecoder.h"
#include "image/worker/DecodeWorker.h"
#include "tests/still/StillFiles.h"
#include "tests/support/WorkerGate.h"
#include "tests/webp/WebpFiles.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

enum Format { kPng = 0, kJpeg = 1 };

void Append(void *context, void *data, int size) {
  auto *bytes = static_cast<std::vector<uint8_t> *>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// Smooth gradients without noise, fine ripples and a sharp-rimmed shape: a photograph's kind
// of content. The PNG is RGB as a camera's is, by stb_image_write; the JPEG is 4:2:0 at
// quality 90, by libjpeg's compressor.
const std::string &StillFile(Format format) {
  static const std::array<std::string, 2> paths = [] {
    const stillfiles::Picture photo = stillfiles::Photo(kWidth, kHeight);
    std::vector<uint8_t> rgb;
    rgb.reserve(photo.pixels.size() / 4 * 3);
    for (size_t i = 0; i < photo.pixels.size(); i += 4)
      rgb.insert(rgb.end(), photo.pixels.begin() + i, photo.pixels.begin() + i + 3);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(Append, &png, kWidth, kHeight, 3, rgb.data(), kWidth * 3);
    const std::string pngPath = bench::PictureFolder() + "/photo-2160p.png";
    const std::string jpegPath = bench::PictureFolder() + "/photo-2160p.jpg";
    stillfiles::SaveFile(pngPath, png);
    stillfiles::SaveFile(jpegPath, stillfiles::LibjpegJpeg(photo, stillfiles::JpegOptions()));
    return std::array<std::string, 2>{pngPath, jpegPath};
  }();
  return paths[format];
}

std::wstring Wide(const std::string &path) {
  return std::wstring(path.begin(), path.end());
}

// The load job of a source showing the still in the background, posted to the module's
// worker with this thread waiting for it; each iteration is the job's whole life.
void WorkerLoads(benchmark::State &state, const std::wstring &path, unsigned width) {
  DecodeWorker &worker = ModuleDecodeWorker();
  WorkerGate gate(worker);
  for (auto _ : state) {
    auto job = std::make_shared<PictureLoadJob>(nullptr, path, PictureKindOf(path.c_str()), false);
    worker.Post(job);
    gate.WaitIdle();
    if (!job->Done() || job->result != PictureLoadJob::Result::kStill || job->still.width != width) {
      state.SkipWithError("the worker could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(job->still.pixels.data());
  }
  state.counters["fileBytes"] = double(bench::ReadBytes(path).size());
}

void BM_WorkerStillDecode(benchmark::State &state) {
  WorkerLoads(state, Wide(StillFile(Format(state.range(0)))), kWidth);
}
BENCHMARK(BM_WorkerStillDecode)->Arg(kPng)->Arg(kJpeg)->UseRealTime()->Unit(benchmark::kMillisecond);

// stb_image reading and decoding the same file to RGBA, as the stand-in host's loader does.
void BM_StbStillDecode(benchmark::State &state) {
  const std::string &path = StillFile(Format(state.range(0)));
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc *pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels || width != kWidth) {
      stbi_image_free(pixels);
      state.SkipWithError("stb_image could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}
BENCHMARK(BM_StbStillDecode)->Arg(kPng)->Arg(kJpeg)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The module's decoders alone on this thread, file read included: the job's work without the
// worker around it.
void BM_StillDecodeHere(benchmark::State &state) {
  const std::wstring path = Wide(StillFile(Format(state.range(0))));
  for (auto _ : state) {
    DecodedImage image;
    if (DecodeStillFile(
            path.c_str(), [] { return false; }, &image) != StillOutcome::kDecoded) {
      state.SkipWithError("the decoders could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_StillDecodeHere)->Arg(kPng)->Arg(kJpeg)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// libjpeg-turbo alone reading the JPEG from its file and decoding it to RGBA: the decoder's
// own limit for the same work as the worker's load.
void BM_LibjpegStillDecode(benchmark::State &state) {
  const std::string &path = StillFile(kJpeg);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the JPEG");
      break;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + size_t(info.output_scanline) * info.output_width * 4;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegStillDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr unsigned kWebpWidth = 1920;
constexpr unsigned kWebpHeight = 1080;

// A photographic 1920x1080 still WebP, lossy at quality 75 as chat platforms serve them.
const std::string &StillWebpFile() {
  static const std::string path = [] {
    const stillfiles::Picture photo = stillfiles::Photo(kWebpWidth, kWebpHeight);
    webpfiles::Picture picture;
    picture.width = kWebpWidth;
    picture.height = kWebpHeight;
    picture.rgba = photo.pixels;
    const std::string file = bench::PictureFolder() + "/photo-1080p.webp";
    webpfiles::WriteFile(file, webpfiles::EncodeStill(picture, false));
    return file;
  }();
  return path;
}

// The worker's load job of the still WebP, file read included.
void BM_WorkerStillWebp(benchmark::State &state) {
  WorkerLoads(state, Wide(StillWebpFile()), kWebpWidth);
}
BENCHMARK(BM_WorkerStillWebp)->UseRealTime()->Unit(benchmark::kMillisecond);

// libwebp's still decoder alone, WebPDecodeRGBA on the file's bytes just read.
void BM_LibwebpStillDecode(benchmark::State &state) {
  const std::wstring path = Wide(StillWebpFile());
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = bench::ReadBytes(path);
    int width = 0, height = 0;
    uint8_t *pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    if (!pixels || unsigned(width) != kWebpWidth) {
      WebPFree(pixels);
      state.SkipWithError("libwebp could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    WebPFree(pixels);
  }
}
BENCHMARK(BM_LibwebpStillDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

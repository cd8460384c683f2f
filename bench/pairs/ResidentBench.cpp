// Resident memory of a stand-in host process (kudovane_resident, started once per figure):
// one source flooded with commands naming 3840x2160 PNGs, one given commands naming 16384x16384
// PNGs faster than they decode, and a hundred sources each showing a 3840x2160 PNG, loaded in the background
// beside the same loaded on the calling thread. Each figure is a process's own VmRSS; the benchmark's time is
// the processes' run and means nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/Pictures.h"

namespace {

const int kFloodCommands = 50;
const int kHugeCommands = 8;
const int kHugeSide = 16384;
const int kSources = 100;
// A 3840x2160 picture's pixels, as the host's texture holds them.
const double kPictureBytes = 3840.0 * 2160.0 * 4.0;

std::string Narrow(const std::wstring &text) {
  return std::string(text.begin(), text.end());
}

// Runs kudovane_resident, beside this program, with arguments; its "name value" lines, or
// nothing when it failed.
std::map<std::string, double> RunResident(const std::vector<std::string> &arguments) {
  std::string command =
      "'" + (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kudovane_resident").string() +
      "'";
  for (const std::string &argument : arguments)
    command += " '" + argument + "'";
  std::map<std::string, double> figures;
  FILE *child = popen(command.c_str(), "r");
  if (!child)
    return figures;
  char name[64];
  double value = 0.0;
  while (std::fscanf(child, "%63s %lf", name, &value) == 2)
    figures[name] = value;
  if (pclose(child) != 0)
    figures.clear();
  return figures;
}

// Bits of a deflate stream, first bit lowest.
class BitWriter {
public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
      Bit((value >> i) & 1);
  }
  // A Huffman code, written from its highest bit.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i)
      Bit((code >> i) & 1);
  }
  std::vector<uint8_t> Done() {
    if (used_ > 0)
      bytes_.push_back(current_);
    return std::move(bytes_);
  }

private:
  void Bit(uint32_t bit) {
    current_ = uint8_t(current_ | bit << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

uint32_t Crc32(const uint8_t *bytes, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k)
      crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

void PutBig32(std::vector<uint8_t> &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(value >> shift));
}

void Chunk(std::ofstream &out, const char *type, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> bytes;
  PutBig32(bytes, uint32_t(body.size()));
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  PutBig32(bytes, Crc32(bytes.data() + 4, bytes.size() - 4));
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A side by side RGB PNG whose every row is one horizontal gradient, written in a moment:
// the rows after the first are filtered against the row above, all zero bytes, which one
// fixed-code deflate block stores as runs. A general encoder takes half a minute for it.
std::string HugePng(int side) {
  const std::string path = bench::PictureFolder() + "/huge-" + std::to_string(side) + ".png";
  const size_t rowBytes = size_t(side) * 3;
  std::vector<uint8_t> row(rowBytes);
  for (size_t i = 0; i < rowBytes; ++i)
    row[i] = uint8_t(i / 3 * 255 / size_t(side - 1) + i % 3 * 60);
  BitWriter deflate;
  deflate.Bits(1, 1);  // the last block
  deflate.Bits(1, 2);  // fixed codes
  auto literal = [&deflate](uint8_t byte) {
    if (byte < 144)
      deflate.Code(0x30u + byte, 8);
    else
      deflate.Code(0x190u + byte - 144u, 9);
  };
  uint32_t a = 1, b = 0;  // Adler-32 of the filtered rows
  auto adler = [&a, &b](uint8_t byte, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      a = (a + byte) % 65521u;
      b = (b + a) % 65521u;
    }
  };
  literal(0);  // the first row unfiltered
  adler(0, 1);
  for (uint8_t byte : row) {
    literal(byte);
    adler(byte, 1);
  }
  for (int y = 1; y < side; ++y) {
    literal(2);  // filtered against the row above: zeros
    adler(2, 1);
    literal(0);
    size_t left = rowBytes - 1;
    for (; left >= 258; left -= 258) {
      deflate.Code(0xC5u, 8);  // length 258
      deflate.Code(0u, 5);     // distance 1
    }
    for (; left > 0; --left)
      literal(0);
    adler(0, rowBytes);
  }
  deflate.Code(0u, 7);  // end of block
  std::vector<uint8_t> zlib{0x78, 0x01};
  const std::vector<uint8_t> body = deflate.Done();
  zlib.insert(zlib.end(), body.begin(), body.end());
  PutBig32(zlib, b << 16 | a);

  std::ofstream out(path, std::ios::binary);
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<uint8_t> header;
  PutBig32(header, uint32_t(side));
  PutBig32(header, uint32_t(side));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", zlib);
  Chunk(out, "IEND", {});
  return path;
}

// count names of one picture, each a link of its own.
std::vector<std::string> Links(const std::string &target, const std::string &name, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string link = bench::PictureFolder() + "/" + name + "-" + std::to_string(i) + ".png";
    std::error_code error;
    std::filesystem::remove(link, error);
    std::filesystem::create_hard_link(target, link, error);
    paths.push_back(error ? target : link);
  }
  return paths;
}

// 50 commands in a second at one source, which showed a small picture: resident memory once
// the last shows and memory holds still, beside what it was before plus the picture's pixels.
// The range's argument is the wait after the last command in seconds; 0 waits for the still.
void BM_FloodResident(benchmark::State &state) {
  std::vector<std::string> arguments{"commands", std::to_string(state.range(0)), "20", "3840",
                                     Narrow(bench::PngPath())};
  // The two 3840x2160 PNGs in turn, each command another file, each changing the picture.
  const bench::PicturePair &pair = bench::PngPair(3840, 2160);
  const std::vector<std::string> first = Links(Narrow(pair.first.path), "flood-a", kFloodCommands / 2);
  const std::vector<std::string> second = Links(Narrow(pair.second.path), "flood-b", kFloodCommands / 2);
  for (int i = 0; i < kFloodCommands / 2; ++i) {
    arguments.push_back(first[size_t(i)]);
    arguments.push_back(second[size_t(i)]);
  }
  std::map<std::string, double> figures;
  for (auto _ : state)
    figures = RunResident(arguments);
  if (figures.empty() || figures["shown_width"] != 3840.0) {
    state.SkipWithError("the flood's process failed");
    return;
  }
  state.counters["before_mb"] = figures["before_bytes"] / 1e6;
  state.counters["after_mb"] = figures["after_bytes"] / 1e6;
  state.counters["peak_mb"] = figures["peak_bytes"] / 1e6;
  state.counters["settle_ms"] = figures["settle_ms"];
  state.counters["after_command_ms"] = figures["after_ms"];
  state.counters["resident_ratio"] = figures["after_bytes"] / (figures["before_bytes"] + kPictureBytes);
}
BENCHMARK(BM_FloodResident)->Arg(0)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// kHugeCommands commands 30 ms apart at one source, each naming a 16384x16384 PNG: the peak of
// resident memory beside the peak of one such command, each in a process of its own. A newer
// command cancels the older one's load, which ends before the next starts.
void BM_SupersededHugePeak(benchmark::State &state) {
  const std::vector<std::string> paths = Links(HugePng(kHugeSide), "huge", kHugeCommands);
  std::vector<std::string> arguments{"commands", "0", "30", std::to_string(kHugeSide),
                                     Narrow(bench::PngPath())};
  std::map<std::string, double> one, many;
  for (auto _ : state) {
    std::vector<std::string> oneArguments = arguments;
    oneArguments.push_back(paths[0]);
    one = RunResident(oneArguments);
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    many = RunResident(arguments);
  }
  if (one["shown_width"] != kHugeSide || many["shown_width"] != kHugeSide) {
    state.SkipWithError("a huge picture's process failed");
    return;
  }
  state.counters["one_peak_mb"] = one["peak_bytes"] / 1e6;
  state.counters["many_peak_mb"] = many["peak_bytes"] / 1e6;
  state.counters["peak_ratio"] = many["peak_bytes"] / one["peak_bytes"];
}
BENCHMARK(BM_SupersededHugePeak)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// kSources sources each given a 3840x2160 PNG by the host: resident memory once all show it,
// loaded in the background beside loaded on the calling thread, each in a process of its own.
void BM_HundredSourcesResident(benchmark::State &state) {
  const std::string start = Narrow(bench::PngPath());
  const std::string path = Narrow(bench::PngPair(3840, 2160).first.path);
  std::map<std::string, double> calling, background;
  for (auto _ : state) {
    calling = RunResident({"sources", "calling", std::to_string(kSources), start, path});
    background = RunResident({"sources", "background", std::to_string(kSources), start, path});
  }
  if (calling.empty() || background.empty()) {
    state.SkipWithError("a sources process failed");
    return;
  }
  state.counters["calling_shown_mb"] = calling["shown_bytes"] / 1e6;
  state.counters["calling_peak_mb"] = calling["peak_bytes"] / 1e6;
  state.counters["background_shown_mb"] = background["shown_bytes"] / 1e6;
  state.counters["background_after_mb"] = background["after_bytes"] / 1e6;
  state.counters["background_peak_mb"] = background["peak_bytes"] / 1e6;
  state.counters["resident_ratio"] = background["shown_bytes"] / calling["shown_bytes"];
}
BENCHMARK(BM_HundredSourcesResident)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// kSources sources each given a 3840x2160 PNG by the host, then all released: resident memory
// 10 s later, loaded in the background beside loaded on the calling thread, each in a process
// of its own with glibc's default heap settings, as a host embedding the plugin keeps them.
void BM_ReleasedResident(benchmark::State &state) {
  const std::string start = Narrow(bench::PngPath());
  const std::string path = Narrow(bench::PngPair(3840, 2160).first.path);
  std::map<std::string, double> calling, background;
  for (auto _ : state) {
    calling = RunResident({"sources", "calling", std::to_string(kSources), start, path, "released"});
    background = RunResident({"sources", "background", std::to_string(kSources), start, path, "released"});
  }
  if (calling.count("released_bytes") == 0 || background.count("released_bytes") == 0) {
    state.SkipWithError("a sources process failed");
    return;
  }
  state.counters["calling_released_mb"] = calling["released_bytes"] / 1e6;
  state.counters["background_released_mb"] = background["released_bytes"] / 1e6;
  state.counters["resident_ratio"] = background["released_bytes"] / calling["released_bytes"];
}
BENCHMARK(BM_ReleasedResident)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace

// What a picture's header size must agree with, for any bytes: the header fuzz target and
// the replay of its inputs in both builds share these checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace headeragreement {

// Writes data as base.gif, base.webp and base.png (the three ways a header is read) and
// reads each file's size by its header. Each read stays within the byte limit (also, for
// three inputs in eight, each under one way, over the file stretched past the limit when the
// reader took all of it), tells no size or a size within its decoder's limits, and tells the
// size the loader's decoder for that file decodes (the GIF and WebP decoders, the still
// decoders, the host's loader). The empty text when every check holds, else what failed.
std::string Check(const uint8_t *data, size_t size, const std::filesystem::path &base);

// The three files Check writes, removed.
void Remove(const std::filesystem::path &base);

}  // namespace headeragreement

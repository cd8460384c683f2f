// PNG with libspng, a row at a time: straight alpha, tRNS applied, no gamma, 16-bit samples
// cut to their high byte, as the host's loader reads them.
#include <spng.h>

#include "image/still/Decoders.h"

namespace {

// Ancillary chunks held while decoding (text, ICC profiles): a small file must not claim
// gigabytes through them.
constexpr size_t kMaxChunkSize = 16u << 20;
constexpr size_t kMaxChunkCache = 64u << 20;

// Owns one libspng context.
class PngContext {
public:
  PngContext() : context_(spng_ctx_new(0)) {}
  ~PngContext() { spng_ctx_free(context_); }
  PngContext(const PngContext &) = delete;
  PngContext &operator=(const PngContext &) = delete;

  // nullptr when memory ran out.
  spng_ctx *get() const { return context_; }

private:
  spng_ctx *context_;
};

bool SetLimits(spng_ctx *context) {
  return spng_set_image_limits(context, kMaxStillSide, kMaxStillSide) == 0 &&
         spng_set_chunk_limits(context, kMaxChunkSize, kMaxChunkCache) == 0;
}

bool SetUp(spng_ctx *context, const uint8_t *bytes, size_t size) {
  return SetLimits(context) && spng_set_png_buffer(context, bytes, size) == 0;
}

int ReadPiece(spng_ctx *, void *user, void *to, size_t length) {
  const PngRead &read = *static_cast<const PngRead *>(user);
  return read(static_cast<uint8_t *>(to), length) ? 0 : SPNG_IO_EOF;
}

bool SetUp(spng_ctx *context, const PngRead &read) {
  return SetLimits(context) && spng_set_png_stream(context, ReadPiece, const_cast<PngRead *>(&read)) == 0;
}

// The bytes of row number row: an interlaced picture's rows are all there from the start (its
// passes fill them in turn), the others' are added as they come.
uint8_t *RowAt(uint32_t row, bool interlaced, DecodedImage *image) {
  const size_t stride = size_t(image->width) * 4;
  return interlaced ? image->pixels.data() + row * stride : AddRow(image);
}

// Decodes every row into image.
StillOutcome DecodeRows(spng_ctx *context, bool interlaced, const StopCheck &stop, DecodedImage *image) {
  const size_t stride = size_t(image->width) * 4;
  if (spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
    return StillOutcome::kFailed;
  for (;;) {
    if (stop())
      return StillOutcome::kStopped;
    spng_row_info row;
    const int info = spng_get_row_info(context, &row);
    if (info == SPNG_EOI)
      return StillOutcome::kDecoded;  // libspng ends an interlaced picture one row tall here
    if (info != 0 || (!interlaced && row.row_num * stride != image->pixels.size()))
      return StillOutcome::kFailed;
    const int result = spng_decode_row(context, RowAt(row.row_num, interlaced, image), stride);
    if (result == SPNG_EOI)
      return StillOutcome::kDecoded;
    if (result != 0)
      return StillOutcome::kFailed;
  }
}

// Decodes the PNG that context was set up to read.
StillOutcome DecodeSetUp(spng_ctx *context, const StopCheck &stop, DecodedImage *image) {
  spng_ihdr header;
  if (spng_get_ihdr(context, &header) != 0 || !StillSizeFits(header.width, header.height))
    return StillOutcome::kFailed;
  const bool interlaced = header.interlace_method != 0;
  const bool taken = interlaced ? AllocatePixels(header.width, header.height, image)
                                : ReservePixels(header.width, header.height, image);
  if (!taken)
    return StillOutcome::kFailed;
  const StillOutcome outcome = DecodeRows(context, interlaced, stop, image);
  if (outcome != StillOutcome::kDecoded)
    *image = DecodedImage();
  return outcome;
}

}  // namespace

StillOutcome DecodePng(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image) {
  PngContext context;
  if (!context.get() || !SetUp(context.get(), bytes, size))
    return StillOutcome::kFailed;
  return DecodeSetUp(context.get(), stop, image);
}

StillOutcome DecodePngFrom(const PngRead &read, const StopCheck &stop, DecodedImage *image) {
  PngContext context;
  if (!context.get() || !SetUp(context.get(), read))
    return StillOutcome::kFailed;
  return DecodeSetUp(context.get(), stop, image);
}

bool DecodePngInto(const PngRead &read, unsigned width, unsigned height, uint8_t *pixels) {
  PngContext context;
  if (!context.get() || !SetUp(context.get(), read))
    return false;
  spng_ihdr header;
  if (spng_get_ihdr(context.get(), &header) != 0 || header.width != width || header.height != height)
    return false;
  return spng_decode_image(context.get(), pixels, size_t(width) * height * 4, SPNG_FMT_RGBA8,
                           SPNG_DECODE_TRNS) == 0;
}

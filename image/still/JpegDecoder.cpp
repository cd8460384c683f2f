// JPEG with libjpeg-turbo's libjpeg interface: the header first, so the size is known
// before any pixel memory, then a row at a time straight into the picture. libjpeg reports
// every error (damage, memory) through its error exit, which jumps back to the call that
// was running; only plain data lives in the functions that set the jump.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "image/still/Decoders.h"

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// libjpeg calls its progress monitor as it works, also while jpeg_start_decompress reads
// every scan of a progressive file: a stop asked there ends the decode through the error
// exit, told apart by stopped.
struct JpegProgress {
  jpeg_progress_mgr manager;
  const StopCheck *stop;
  bool stopped;
};

void MonitorProgress(j_common_ptr info) {
  JpegProgress &progress = *reinterpret_cast<JpegProgress *>(info->progress);
  if (!(*progress.stop)())
    return;
  progress.stopped = true;
  ErrorExit(info);
}

// Data that ends before the picture does (the file ends, or a marker comes where pixels
// should) is a failure: libjpeg would fill the rest grey, and a file of a few bytes could
// claim a gigabyte of it. Other warnings let the decode go on, as the host's loader does;
// nothing is printed.
void EmitMessage(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
    ErrorExit(info);
}

// One decompression, destroyed with its memory whatever stopped it.
class JpegReader {
public:
  JpegReader(const uint8_t *bytes, size_t size, const StopCheck &stop) : bytes_(bytes), size_(size) {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = ErrorExit;
    errors_.manager.emit_message = EmitMessage;
    progress_.manager.progress_monitor = MonitorProgress;
    progress_.stop = &stop;
  }
  ~JpegReader() {
    if (created_)
      jpeg_destroy_decompress(&info_);
  }
  JpegReader(const JpegReader &) = delete;
  JpegReader &operator=(const JpegReader &) = delete;

  // Reads the markers up to the first scan; false on an error.
  bool ReadHeader() {
    if (setjmp(errors_.jump))
      return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    info_.progress = &progress_.manager;
    jpeg_mem_src(&info_, bytes_, static_cast<unsigned long>(size_));
    return jpeg_read_header(&info_, TRUE) == JPEG_HEADER_OK;
  }

  // A failure was the stop check asking.
  bool Stopped() const { return progress_.stopped; }

  unsigned Width() const { return info_.image_width; }
  unsigned Height() const { return info_.image_height; }

  // Starts decoding to RGBA, or to CMYK for a four-channel picture (converted row by row).
  bool Start() {
    if (setjmp(errors_.jump))
      return false;
    cmyk_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
    return jpeg_start_decompress(&info_) && info_.output_width == info_.image_width &&
           info_.output_height == info_.image_height;
  }

  // Decodes the next count rows into rows, one after another (Width() * 4 bytes each);
  // false on an error.
  bool ReadRows(uint8_t *rows, unsigned count) {
    if (setjmp(errors_.jump))
      return false;
    const size_t stride = size_t(info_.output_width) * 4;
    JSAMPROW pointers[kRowsPerRead];
    for (unsigned done = 0; done < count;) {
      const unsigned want = count - done;
      for (unsigned i = 0; i < want; ++i)
        pointers[i] = rows + (done + i) * stride;
      const JDIMENSION read = jpeg_read_scanlines(&info_, pointers, want);
      if (read == 0)
        return false;
      done += read;
    }
    if (cmyk_)
      for (unsigned i = 0; i < count; ++i)
        CmykToRgba(rows + i * stride);
    return true;
  }

  // Rows decoded per call: several, so that libjpeg upsamples straight into the picture
  // instead of through a row of its own.
  static constexpr unsigned kRowsPerRead = 16;

private:
  // Adobe's inverted CMYK, as the host's loader reads it: each colour times black.
  void CmykToRgba(uint8_t *row) const {
    for (unsigned x = 0; x < info_.output_width; ++x) {
      uint8_t *pixel = row + x * 4;
      const unsigned black = pixel[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned t = pixel[c] * black + 128;
        pixel[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
      }
      pixel[3] = 255;
    }
  }

  const uint8_t *bytes_;
  const size_t size_;
  jpeg_decompress_struct info_{};
  JpegErrors errors_{};
  JpegProgress progress_{};
  bool created_ = false;
  bool cmyk_ = false;
};

StillOutcome DecodeRows(JpegReader &reader, const StopCheck &stop, DecodedImage *image) {
  for (unsigned y = 0; y < image->height; y += JpegReader::kRowsPerRead) {
    if (stop())
      return StillOutcome::kStopped;
    const unsigned count = std::min(JpegReader::kRowsPerRead, image->height - y);
    if (!reader.ReadRows(AddRows(image, count), count))
      return StillOutcome::kFailed;
  }
  return StillOutcome::kDecoded;
}

}  // namespace

bool ReadJpegSize(const uint8_t *bytes, size_t size, unsigned *width, unsigned *height) {
  // Only the markers are read: nothing long enough to be worth a stop.
  const StopCheck neverStop = [] { return false; };
  JpegReader reader(bytes, size, neverStop);
  if (!reader.ReadHeader())
    return false;
  *width = reader.Width();
  *height = reader.Height();
  return true;
}

StillOutcome DecodeJpeg(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image) {
  JpegReader reader(bytes, size, stop);
  StillOutcome outcome = StillOutcome::kFailed;
  if (reader.ReadHeader() && StillSizeFits(reader.Width(), reader.Height()) && reader.Start() &&
      ReservePixels(reader.Width(), reader.Height(), image))
    outcome = DecodeRows(reader, stop, image);
  if (outcome == StillOutcome::kFailed && reader.Stopped())
    outcome = StillOutcome::kStopped;
  if (outcome != StillOutcome::kDecoded)
    *image = DecodedImage();
  return outcome;
}

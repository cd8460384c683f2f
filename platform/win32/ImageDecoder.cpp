// The Windows picture decoder: Windows Imaging Component over the file's bytes in memory, read
// by ReadRegularFile.
#include "platform/ImageDecoder.h"

#include <wincodec.h>
#include <windows.h>

#include "platform/Files.h"

namespace platform {

namespace {

// Largest file read: one ReadFile call and one memory stream take its length as a DWORD.
const uint64_t kMaxFileSize = 0x7FFFFFFF;

bool SizeFits(UINT width, UINT height) {
  return width > 0 && height > 0 && width <= ImageDecoder::kMaxSide && height <= ImageDecoder::kMaxSide;
}

// Holds one COM interface pointer and releases it.
template <typename T>
class ComPtr {
public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_)
      pointer_->Release();
  }
  ComPtr(const ComPtr &) = delete;
  ComPtr &operator=(const ComPtr &) = delete;
  T *get() const { return pointer_; }
  T *operator->() const { return pointer_; }
  // Where a call that makes the object stores it; the holder must be empty.
  T **out() { return &pointer_; }

private:
  T *pointer_ = nullptr;
};

}  // namespace

struct ImageDecoder::Impl {
  // Whether this thread's COM initialisation is ours to undo.
  bool uninitialize = false;
  ComPtr<IWICImagingFactory> factory;
};

ImageDecoder::ImageDecoder() : impl_(new Impl) {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE: already initialised the same way, and still counted.
  impl_->uninitialize = SUCCEEDED(initialized);
  // Left empty on failure; Decode then fails.
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                   reinterpret_cast<void **>(impl_->factory.out()));
}

ImageDecoder::~ImageDecoder() {
  const bool uninitialize = impl_->uninitialize;
  delete impl_;  // the factory goes before COM does
  if (uninitialize)
    CoUninitialize();
}

bool ImageDecoder::Decode(const wchar_t *path, DecodedImage *image) {
  *image = DecodedImage();
  IWICImagingFactory *factory = impl_->factory.get();
  std::vector<uint8_t> file;
  if (!factory || !ReadRegularFile(path, kMaxFileSize, &file, nullptr) || file.empty())
    return false;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(file.data(), static_cast<DWORD>(file.size()))))
    return false;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())))
    return false;
  ComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  // The header's size first: a tiny file may claim a picture of gigabytes.
  if (FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
      !SizeFits(width, height))
    return false;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return false;
  const UINT stride = width * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
  // The decoding itself happens here.
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data())))
    return false;
  image->width = width;
  image->height = height;
  image->pixels.swap(pixels);
  return true;
}

}  // namespace platform

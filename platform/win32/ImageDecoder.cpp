// The Windows picture decoder: Windows Imaging Component over the file's bytes in memory, read
// through a handle that lets others read and write, once the path is known to name a file on
// disk.
#include "platform/ImageDecoder.h"

#include <wincodec.h>
#include <windows.h>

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

// Closes a file handle.
struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};

// Reads the whole of the file at path; false for a folder, a device, a pipe or a file that
// cannot be opened. Others may keep reading and writing it meanwhile.
bool ReadDiskFile(const wchar_t *path, uint64_t maxSize, std::vector<uint8_t> &bytes, bool &tooLarge) {
  tooLarge = false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  FileHandle file{CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  // Checked again once open: a pipe or device is no disk file, whatever its attributes said.
  if (file.handle == INVALID_HANDLE_VALUE || GetFileType(file.handle) != FILE_TYPE_DISK)
    return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0)
    return false;
  // One read takes a 32-bit count.
  if (static_cast<uint64_t>(size.QuadPart) > maxSize || static_cast<uint64_t>(size.QuadPart) > 0xFFFFFFFFu) {
    tooLarge = true;
    return false;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD done = 0;
  if (!bytes.empty() &&
      !ReadFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) {
    bytes.clear();
    return false;
  }
  bytes.resize(done);  // the file may have shrunk since its size was taken
  return true;
}

}  // namespace

bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, std::vector<uint8_t> *bytes, bool *tooLarge) {
  bytes->clear();
  bool large = false;
  const bool read = path && ReadDiskFile(path, maxSize, *bytes, large);
  if (tooLarge)
    *tooLarge = large;
  return read;
}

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

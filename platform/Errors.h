// Why a platform call failed: the calling thread's last error, with the codes as the
// Windows calls report them.
#pragma once

#include <cstdint>

namespace platform {

enum : uint32_t {
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidParameter = 87,
  kErrorInsufficientBuffer = 122,
  kErrorAlreadyExists = 183,
  kErrorTimeout = 1460,
};

class Errors {
public:
  virtual ~Errors() = default;

  // GetLastError of the calling thread: the reason of the thread's last failed call.
  virtual uint32_t LastError() = 0;
};

}  // namespace platform

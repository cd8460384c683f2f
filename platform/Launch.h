// Starting another program, as the shell starts it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ShellExecute's show command for a shown window.
enum : int { kShowWindow = 5 };
// Size in bytes, terminator included, under which each text given to ShellExecute must stay.
enum : size_t { kLaunchTextSize = 1024 };

class Launch {
public:
  virtual ~Launch() = default;

  // ShellExecuteW(NULL, verb, file, parameters, directory, show), each text given as UTF-8
  // shorter than kLaunchTextSize bytes (else 0, with kErrorInsufficientBuffer): above 32 on
  // success, else an error value with the reason left in LastError.
  virtual intptr_t ShellExecute(const char *verb, const char *file, const char *parameters,
                                const char *directory, int show) = 0;
};

}  // namespace platform

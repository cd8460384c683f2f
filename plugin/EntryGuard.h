// The guard around each entry point the host calls: nothing an operation lets out (memory
// that ran out above all) reaches the host. What was let out is told with a warning, and the
// entry point gives its failure value.
#pragma once

#include <new>
#include <utility>

#include "host/OBSApi.h"

namespace entry_guard {

// Tells that the entry point where let something out; a warning that cannot be written is
// dropped.
inline void Warn(const wchar_t *where, const wchar_t *what) noexcept {
  try {
    AppWarning(L"%s: %s", where, what);
  } catch (...) {
  }
}

}  // namespace entry_guard

// operation's result, or fallback when it let something out.
template <class Result, class Operation>
Result Guarded(const wchar_t *where, Result fallback, Operation &&operation) noexcept {
  try {
    return std::forward<Operation>(operation)();
  } catch (const std::bad_alloc &) {
    entry_guard::Warn(where, L"out of memory");
  } catch (...) {
    entry_guard::Warn(where, L"failed");
  }
  return fallback;
}

template <class Operation>
void Guarded(const wchar_t *where, Operation &&operation) noexcept {
  Guarded(where, 0, [&operation] {
    std::forward<Operation>(operation)();
    return 0;
  });
}

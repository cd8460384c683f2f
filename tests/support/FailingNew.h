// Replaces the program's operator new and delete with ones that fail when AllocationFails
// says so: include it in one file of a test program, which defines AllocationFails.
#pragma once

#include <cstdlib>
#include <new>

// Whether a block of size bytes fails now; called for every allocation of the program.
bool AllocationFails(std::size_t size);

namespace failing_new {
inline void *AllocateOrFail(std::size_t size) {
  if (AllocationFails(size))
    return nullptr;
  return std::malloc(size ? size : 1);
}
}  // namespace failing_new

void *operator new(std::size_t size) {
  if (void *block = failing_new::AllocateOrFail(size))
    return block;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return failing_new::AllocateOrFail(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return failing_new::AllocateOrFail(size);
}
void operator delete(void *block) noexcept {
  std::free(block);
}
void operator delete[](void *block) noexcept {
  std::free(block);
}
void operator delete(void *block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept {
  std::free(block);
}

// Holds a picture's load while it runs on the worker, from outside the code: this program's
// operator new waits at the block a file's whole read takes (the file's size and its header), on any
// thread but the one that watches, until the test lets it go. A file watched gets a size no
// other block of its load has (WriteNoisyPng). Each watch also records, in order, when its
// read began; the test may record events of its own beside them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class HeldRead {
public:
  HeldRead();
  // Lets a held read go and stops watching.
  ~HeldRead();
  HeldRead(const HeldRead &) = delete;
  HeldRead &operator=(const HeldRead &) = delete;

  // Watches the next read of the file at path, on another thread: it records name and,
  // when hold, waits for Release. At most one file held and one only recorded at a time.
  void Watch(const std::string &path, const char *name, bool hold);
  // Records an event of the test's own, from any thread.
  void Note(const char *name);
  // Returns once the held read waits.
  void WaitHeld();
  // Returns once count events were recorded.
  void WaitEvents(size_t count);
  // Lets the held read go on.
  void Release();
  std::vector<std::string> Events();
};

// A PNG of width by height pixels of random colours: its file is larger than its pixels
// and than any path, and differs from them in size.
void WriteNoisyPng(const std::string &path, int width, int height, unsigned seed);

// What the platform tests and their helper program (platform_helper) agree on. The helper
// plays the other process: it owns a block or a window, or records its arguments.
#pragma once

#include <cstdint>

namespace helper {

// Block mode: the helper writes kHelperText (UTF-16, terminated) at offset 0 and waits for
// kTestText at kReplyOffset, then exits 0 (3 when it never comes).
const char16_t kHelperText[] = u"written by the helper";
const char16_t kTestText[] = u"answered by the test";
const uint32_t kReplyOffset = 4096;

// Window mode: the title is kWindowTitle followed by the test's suffix. kAskMessage is
// answered, after a short delay, with wParam * 1000 + lParam; kQuitMessage ends the helper.
// Given a second suffix, the helper first sends kAskBackMessage with the same parameters to
// the window titled kWindowTitle and that suffix, and answers with what that window answered
// (0 when it did not within kPatienceMs).
const wchar_t kWindowTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0-";
const uint32_t kAskMessage = 1045;
const uint32_t kAskBackMessage = 0x0400 + 98;
const uint32_t kQuitMessage = 0x0400 + 99;
inline intptr_t Answer(uintptr_t wParam, intptr_t lParam) {
  return static_cast<intptr_t>(wParam) * 1000 + lParam;
}

// How long the helper waits for the test before giving up, so that none outlives a run.
const int kPatienceMs = 10000;

}  // namespace helper

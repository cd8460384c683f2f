// Symbol visibility for the host library's exported classes, functions and globals.
#pragma once

#if defined(_WIN32)
#if defined(OBSAPI_BUILDING)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __declspec(dllimport)
#endif
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

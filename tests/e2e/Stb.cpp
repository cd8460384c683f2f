// The tests' own copies of the PNG reader and writer, built optimised: a test writes a
// picture of 3840 by 2160 pixels and reads back hundreds of frames.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"

// The one place that compiles stb_image and stb_image_write into the host library.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO  // files are read and written through the host's own path rules
#define STBI_WRITE_NO_STDIO
#include "stb_image.h"
#include "stb_image_write.h"

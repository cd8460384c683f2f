// The source type's registration names and the two callbacks the host calls.
#pragma once

#include "host/OBSApi.h"

// Class name: the display name followed by 源插件 ("source plugin").
extern const wchar_t kSourceClassName[];
extern const wchar_t kSourceDisplayName[];

// A new VoteImageSource for its "data" element, in memory from MainAllocator; nullptr when
// data is absent or memory runs out.
ImageSource *CreateSource(XElement *data);

// Makes sure element has its "data" child and both identifiers, then tells the controller.
// False, with a warning, for an absent element. bCreating is not read.
bool ConfigureBitmapSource(XElement *element, bool bCreating);

// Everything a plugin reaches of the host library OBSApi.
#pragma once

#include "API.h"
#include "Alloc.h"
#include "Graphics.h"
#include "ImageSource.h"
#include "Log.h"
#include "String.h"
#include "Vect2.h"
#include "XElement.h"
#include "XFile.h"

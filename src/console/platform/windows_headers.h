// <windows.h> as every Windows file of ours includes it: without the parts
// nothing here uses (winsock 1, which clashes with winsock2.h, OLE, RPC) and
// without the min and max macros, which break std::min, std::max and
// std::numeric_limits<T>::max(). Includes nothing of ours, so every layer
// may use it; on other systems it is empty.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

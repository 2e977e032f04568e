// The executable's own compiled resources. The build compiles each program's
// resource script and embeds the result; its generated source defines these.
#pragma once

#include <cstddef>

extern "C" const unsigned char g_abModuleResources[];
extern "C" const std::size_t g_cbModuleResources;

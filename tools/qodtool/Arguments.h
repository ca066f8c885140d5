// The tool's arguments as the engine's texts, whatever characters the names hold.
#pragma once

#include "Common/Array.h"
#include "Common/WString.h"

Volux::Array<Volux::WString> CommandArguments(int argc, char** argv);

// Temporary stand-ins until the entry point lands.
#include "importer/entry/entry.h"

extern "C" std::int32_t xImportEntry(std::int32_t, void*, std::intptr_t, std::intptr_t) { return halvorn::resUnsupported; }

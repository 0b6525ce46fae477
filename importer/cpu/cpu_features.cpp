/*
 * Builds the CPU feature mask, which stays 0 off x86.
 */
#include "importer/cpu/cpu_features.h"

namespace halvorn::cpu {
namespace {

unsigned detect()
{
    unsigned features = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Needed in case a static constructor asks before the runtime's own setup.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) features |= featureSsse3;
    if (__builtin_cpu_supports("avx2")) features |= featureAvx2;
#endif
    return features;
}

}  // namespace

unsigned detectedFeatures()
{
    // Concurrent first callers wait for one detection.
    static const unsigned features = detect();
    return features;
}

}  // namespace halvorn::cpu

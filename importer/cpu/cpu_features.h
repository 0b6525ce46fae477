// The processor features the importer's SIMD kernels can use, detected once for the process. The
// frame row kernels (importer/streams) and the sample kernels (importer/audio) read the same bits;
// each family keeps its own mask for the tests and benchmarks that force its plain loops.
#pragma once

namespace halvorn::cpu {

enum Feature : unsigned {
    featureSsse3 = 1u << 0,
    featureAvx2 = 1u << 1,
};

// The features of this processor: detected on the first call, the same answer ever after.
unsigned detectedFeatures();

}  // namespace halvorn::cpu

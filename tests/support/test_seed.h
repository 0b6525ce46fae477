// The seed of a test's random choices: HALVORN_TEST_SEED when it is set, else a fresh one. A test
// that fails after drawing a seed has it printed with the failure, so that
// HALVORN_TEST_SEED=<seed> makes the same choices again.
#pragma once

namespace halvorn_test {

unsigned testSeed();

}  // namespace halvorn_test

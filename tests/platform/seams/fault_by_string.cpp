// Built only by the test that expects it not to compile: a fault is named by platform_test::Fault,
// so a misspelt or made-up name is refused by the compiler instead of matching nothing.
#include "platform/test_seams.h"

void armFaultByName()
{
    const platform_test::ScopedFault fault("Seek", E_FAIL);
}

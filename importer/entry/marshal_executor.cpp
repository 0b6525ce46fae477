// The process-wide worker executor. Being a static object, whatever reference it still holds is
// dropped when the library is unloaded.
#include "importer/entry/entry.h"

namespace halvorn {

boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> gMarshalExecutor;

}  // namespace halvorn

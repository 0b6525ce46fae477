// Temporary stand-ins until the runtime's services land; each file that implements one removes it here.
#include "importer/host/services.h"

namespace tessel::config {
Localizer::~Localizer() = default;
Localizer* Localizer::Get() { return nullptr; }
}  // namespace tessel::config
namespace Vell {
std::string MakeStdString(const std::u16string&) { return {}; }
}  // namespace Vell
namespace tessel::threads {
AsyncThreadedExecutor::~AsyncThreadedExecutor() = default;
boost::shared_ptr<AsyncThreadedExecutor> CreateAsyncThreadedExecutor(const std::string&, std::int32_t, ThreadPriority,
                                                                     boost::function<void()>, boost::function<void()>)
{
    return {};
}
bool CurrentThreadIsMainThread() { return false; }
}  // namespace tessel::threads
extern "C" std::int32_t IsAVIType2File(const char16_t*, AVIStreamHeader*) { return 0; }

// IEnumPins over a fixed list of pins.
#include "com/stream_binding.h"

namespace platform_impl {
namespace {

// Holds a reference on each pin for its whole life. The position never goes beyond the number of
// pins.
class EnumPins final : public ComObject<IEnumPins> {
public:
    EnumPins(const std::vector<IPin*>& pins, std::size_t next) : pins_(pins), next_(next)
    {
        // Runs after the vector is copied: if that copy throws, no reference has been taken and
        // none is owed.
        for (IPin* pin : pins_) pin->AddRef();
    }
    ~EnumPins() override
    {
        for (IPin* pin : pins_) pin->Release();
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (pins == nullptr) return E_POINTER;
        // Without fetched only a count of 1 is accepted, as the status then tells whether a pin
        // came.
        if (count != 1 && fetched == nullptr) return E_INVALIDARG;
        ULONG n = 0;
        // With three pins, position 2 and a count of 2, one pin is handed out, *fetched is 1 and
        // the result S_FALSE.
        for (; n < count && next_ < pins_.size(); ++n, ++next_) {
            pins[n] = pins_[next_];
            pins[n]->AddRef();
        }
        if (fetched != nullptr) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const std::size_t left = pins_.size() - next_;
        // Clamped to the end, so the subtraction above can't wrap.
        next_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Copying the pins may throw; *out then stays null and becomes E_OUTOFMEMORY.
        try {
            *out = createObject<EnumPins>(pins_, next_);
        } catch (...) {
        }
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<IPin*> pins_;  // one reference each
    std::size_t next_;
};

}  // namespace

HRESULT createEnumPins(const std::vector<IPin*>& pins, IEnumPins** out) noexcept
{
    *out = nullptr;
    try {
        *out = createObject<EnumPins>(pins, std::size_t{0});
    } catch (...) {
    }
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform_impl

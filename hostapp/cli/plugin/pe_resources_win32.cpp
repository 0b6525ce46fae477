// The registration resources of a Windows plug-in: the PE resources that windres compiled into
// the library, read with the library mapped as an image resource (nothing of it runs).
#include "platform/windows.h"

#include <string>
#include <vector>

#include "hostapp/cli/plugin/elf_resources.h"
#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {
namespace {

struct ModuleCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using MappedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// A type named by four ASCII characters ("IMPT"), as the ELF build's records carry; others are
// not registration resources.
bool fourCharacterType(LPCWSTR type, std::string* name)
{
    if (IS_INTRESOURCE(type)) return false;
    std::string text;
    for (const WCHAR* c = type; *c != 0; ++c) {
        if (*c < 0x20 || *c > 0x7E || text.size() == 4) return false;
        text += static_cast<char>(*c);
    }
    if (text.size() != 4) return false;
    *name = text;
    return true;
}

struct Walk {
    HMODULE module;
    std::vector<Resource>* resources;
    std::string type;
    LPCWSTR typeId = nullptr;
    WORD id = 0;
};

BOOL CALLBACK addLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context)
{
    auto& walk = *reinterpret_cast<Walk*>(context);
    HRSRC found = FindResourceExW(module, type, name, language);
    if (found == nullptr) return TRUE;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const std::uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (bytes == nullptr && size != 0) return TRUE;
    walk.resources->push_back(Resource{walk.type, walk.id, language, std::vector<std::uint8_t>(bytes, bytes + size)});
    return TRUE;
}

BOOL CALLBACK addName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    auto& walk = *reinterpret_cast<Walk*>(context);
    if (!IS_INTRESOURCE(name)) return TRUE;  // the records are numbered
    walk.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    EnumResourceLanguagesW(module, type, name, addLanguage, context);
    return TRUE;
}

BOOL CALLBACK addType(HMODULE module, LPWSTR type, LONG_PTR context)
{
    auto& walk = *reinterpret_cast<Walk*>(context);
    if (!fourCharacterType(type, &walk.type)) return TRUE;
    EnumResourceNamesW(module, type, addName, context);
    return TRUE;
}

}  // namespace

ResourceReading readResources(const std::string& path)
{
    ResourceReading reading;
    const std::u16string widePath = host::toUtf16(path);
    MappedModule module(LoadLibraryExW(widePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return reading;  // cannotRead
    Walk walk{module.get(), &reading.resources, {}};
    EnumResourceTypesW(module.get(), addType, reinterpret_cast<LONG_PTR>(&walk));
    reading.status = reading.resources.empty() ? ResourceStatus::noSection : ResourceStatus::ok;
    return reading;
}

}  // namespace halvorn::cli

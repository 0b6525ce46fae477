// The host's localizer: a small table of translations shipped with the host, keyed by locale and
// by the part of a key before its '='.
#ifdef _WIN32
#include "platform/windows.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

#include "hostapp/runtime/internal.h"

namespace halvorn::host {
namespace {

struct Translation {
    std::string_view locale;
    std::string_view key;   // the key without its "=Default" part
    std::string_view text;  // UTF-8
};

constexpr Translation kTranslations[] = {
    {"en_US", "$$$/Brackwater/Importers/Halvorn/Name", "AVI Movie"},
    {"de_DE", "$$$/Brackwater/Importers/Halvorn/Name", "AVI-Film"},
};

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and "" -> "en_US".
std::string normalisedLocale(std::string_view locale)
{
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
    return std::string(locale);
}

std::string localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return normalisedLocale(value);
    }
#ifdef _WIN32
    // Windows names the user's locale "de-DE", in UTF-16.
    WCHAR name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
        std::string locale = Vell::MakeStdString(name);
        std::replace(locale.begin(), locale.end(), '-', '_');
        return normalisedLocale(locale);
    }
#endif
    return "en_US";
}

std::mutex gLocaleMutex;
std::string& localeSetting()
{
    static std::string locale = localeFromEnvironment();
    return locale;
}

std::string_view languageOf(std::string_view locale) { return locale.substr(0, locale.find('_')); }

// The exact locale first, then another country of the same language ("de_AT" finds de_DE).
const Translation* findTranslation(std::string_view locale, std::string_view key)
{
    const Translation* sameLanguage = nullptr;
    for (const Translation& t : kTranslations) {
        if (t.key != key) continue;
        if (t.locale == locale) return &t;
        if (sameLanguage == nullptr && languageOf(t.locale) == languageOf(locale)) sameLanguage = &t;
    }
    return sameLanguage;
}

class TableLocalizer final : public tessel::config::Localizer {
public:
    std::u16string lookup(const char* keyArg) const override
    {
        if (keyArg == nullptr) return {};
        const std::string_view key(keyArg);
        const std::size_t equals = key.find('=');
        const std::string_view path = key.substr(0, equals);
        const std::string_view fallback = equals == std::string_view::npos ? std::string_view{} : key.substr(equals + 1);
        const Translation* translation = findTranslation(currentLocale(), path);
        return toUtf16(translation != nullptr ? translation->text : fallback);
    }
};

}  // namespace

void setLocale(const std::string& locale)
{
    std::lock_guard lock(gLocaleMutex);
    localeSetting() = normalisedLocale(locale);
}

std::string currentLocale()
{
    std::lock_guard lock(gLocaleMutex);
    return localeSetting();
}

}  // namespace halvorn::host

namespace tessel::config {

Localizer::~Localizer() = default;

Localizer* Localizer::Get()
{
    static halvorn::host::TableLocalizer localizer;
    return &localizer;
}

}  // namespace tessel::config

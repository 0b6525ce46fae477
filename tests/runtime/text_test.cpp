// MakeStdString and the host's localizer.
#include <gtest/gtest.h>

#include <string>

#include "hostapp/runtime/runtime.h"

namespace {

// Table-driven checks of two text routines: MakeStdString, which turns UTF-16 into UTF-8, and the
// localizer's lookup, which picks a text by the current locale and a key. A key carries its own
// default text after the first equals sign, used when the locale has no entry for it. The locale
// outlives a single test, so the localizer tests share a fixture that puts it back.
TEST(MakeStdString, ConvertsUtf16AndReplacesLoneSurrogates)
{
    struct Case {
        std::u16string in;
        std::string out;
    };
    // An unpaired surrogate becomes U+FFFD, bytes EF BF BD, and conversion resumes at the next
    // unit. A zero unit is an ordinary character, so the length has to be carried along.
    const Case cases[] = {
        {u"", ""},
        {u"AVI Movie", "AVI Movie"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\U0001F3AC", "\xF0\x9F\x8E\xAC"},                  // a surrogate pair, combined
        {std::u16string(1, 0xD83C), "\xEF\xBF\xBD"},          // high surrogate at the end
        {std::u16string{0xDF3C, u'a'}, "\xEF\xBF\xBD" "a"},   // low surrogate alone
        {std::u16string{0xD83C, 0xD83C, 0xDFAC}, "\xEF\xBF\xBD\xF0\x9F\x8E\xAC"},  // high, then a pair
        {std::u16string{u'x', 0, u'y'}, std::string("x\0y", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Vell::MakeStdString(c.in), c.out);
}

// Restores the locale the process had.
class LocalizerTest : public ::testing::Test {
protected:
    // Read while the fixture is constructed, before the test body changes the locale.
    std::string saved_ = halvorn::host::currentLocale();
    void TearDown() override { halvorn::host::setLocale(saved_); }
};

TEST_F(LocalizerTest, LooksUpByLocaleElseGivesTheDefaultText)
{
    const char* const name = "$$$/Brackwater/Importers/Halvorn/Name=AVI Movie";
    struct Case {
        const char* locale;
        const char* key;
        std::u16string text;
    };
    // Encoding, modifier and country do not keep a German locale from the German text. With
    // "Name=a=b" the key still ends at the first equals sign, so the entry is found.
    const Case cases[] = {
        {"en_US", name, u"AVI Movie"},
        {"de_DE", name, u"AVI-Film"},
        {"de_DE.UTF-8", name, u"AVI-Film"},
        {"de_AT@euro", name, u"AVI-Film"},
        {"C", name, u"AVI Movie"},
        {"fr_FR", name, u"AVI Movie"},
        {"de_DE", "$$$/Brackwater/Unknown=Unbekannt \xC3\xA4", u"Unbekannt \u00e4"},
        {"de_DE", "$$$/Brackwater/Importers/Halvorn/Name=a=b", u"AVI-Film"},
        {"en_US", "$$$/No/Default", u""},
        {"en_US", "$$$/Bad/Utf8=\xFF!", u"\uFFFD!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.key);
        halvorn::host::setLocale(c.locale);
        ASSERT_NE(tessel::config::Localizer::Get(), nullptr);
        EXPECT_EQ(tessel::config::Localizer::Get()->lookup(c.key), c.text);
    }
    EXPECT_EQ(tessel::config::Localizer::Get()->lookup(nullptr), u"");
}

TEST_F(LocalizerTest, LocaleIsNormalised)
{
    // What currentLocale() returns can differ from what was set: the encoding is cut off, and
    // POSIX becomes en_US.
    halvorn::host::setLocale("de_DE.UTF-8");
    EXPECT_EQ(halvorn::host::currentLocale(), "de_DE");
    halvorn::host::setLocale("POSIX");
    EXPECT_EQ(halvorn::host::currentLocale(), "en_US");
}

}  // namespace

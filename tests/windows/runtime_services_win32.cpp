// The host runtime's Windows services, run under Wine by scripts/test-windows (no test framework
// exists for the cross build). Prints one line per check and exits 1 when any fails.
#include "platform/windows.h"

#include <cstdio>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"

// C linkage keeps the name unmangled, so the linker can match it to the kernel32 export.
extern "C" HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);  // kernel32, Windows 10 1607

namespace {

int failures = 0;

// A failed check is only counted, so the remaining checks still run and main turns the count into
// the exit code.
void check(bool passed, const std::string& what)
{
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed) ++failures;
}

// Gives "" when the query fails or yields null, which can't equal the non-empty name checkThreads
// expects, so a failed query shows up as a failed check.
std::string threadDescription()
{
    PWSTR description = nullptr;
    if (FAILED(GetThreadDescription(GetCurrentThread(), &description)) || description == nullptr) return "";
    // Copy the text before LocalFree releases the buffer it comes from.
    std::string text = Vell::MakeStdString(description);
    LocalFree(description);
    return text;
}

void checkThreads()
{
    check(tessel::threads::CurrentThreadIsMainThread(), "the thread that loaded the runtime is the main thread");
    // Longer than Linux's 15 bytes and outside ASCII: Windows keeps the whole name.
    const std::string name = "Halvorn Marshal Thread \xC3\xBC";
    auto executor = tessel::threads::CreateAsyncThreadedExecutor(name, 1, tessel::threads::kThreadPriorityNormal, {}, {});
    // Starts as true, and workerName as empty, so both checks fail if the task never runs.
    bool onMain = true;
    std::string workerName;
    executor->Post(
        [&] {
            onMain = tessel::threads::CurrentThreadIsMainThread();
            workerName = threadDescription();
        },
        0);
    // The task writes to this function's locals by reference, so it must finish before they are
    // read.
    executor->WaitUntilIdle();
    // Release the executor first: the count below is expected to be zero only once it is gone.
    executor.reset();
    check(!onMain, "the worker is not the main thread");
    check(workerName == name, "the worker is named through SetThreadDescription (\"" + workerName + "\")");
    check(halvorn::host::liveExecutorCount() == 0, "the executor's thread is joined");
}

void checkText()
{
    // The literal is split after \x9F because a hex escape would otherwise take the following "e"
    // as another digit.
    const std::string text = "gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xF0\x9F\x8E\xAC";  // "grüße 日🎬"
    const std::u16string wide = halvorn::host::toUtf16(text);
    // U+1F3AC lies above U+FFFF, so its four UTF-8 bytes become two units, D83C DFAC.
    check(wide == u"gr\u00FC\u00DFe \u65E5\U0001F3AC", "UTF-8 to UTF-16, a surrogate pair included");
    check(Vell::MakeStdString(wide) == text, "UTF-16 back to UTF-8");
    struct Case {
        const char* locale;
        std::u16string name;
    };
    // Neighbouring cases expect different names, so a lookup stuck on the previous locale fails.
    // de_AT.UTF-8 must give the same German text as de_DE despite its region and encoding suffix.
    for (const Case& c : {Case{"de_DE", u"AVI-Film"}, Case{"en_US", u"AVI Movie"}, Case{"de_AT.UTF-8", u"AVI-Film"}}) {
        halvorn::host::setLocale(c.locale);
        check(tessel::config::Localizer::Get()->lookup("$$$/Brackwater/Importers/Halvorn/Name=AVI") == c.name,
              std::string("the localizer in ") + c.locale);
    }
}

// A flat picture stays flat through the scaler, shrinking and growing: white must stay 255.
void checkScaling()
{
    using halvorn::HostRasterFuncs, halvorn::RasterHandle, halvorn::RasterRecord;
    const HostRasterFuncs& rasters = *halvorn::host::hostParams()->funcs->rasterFuncs;
    const RECT sourceBounds{0, 0, 161, 91};
    RasterHandle source = rasters.rasterNew(&sourceBounds);
    const RasterRecord& record = **source;
    std::uint8_t* const pixels = record.pixels;
    const std::int32_t rowBytes = record.rowBytes;
    // Rows are stepped by rowBytes, not by the 644 bytes (161 * 4) of pixel data that get filled.
    for (std::int32_t y = 0; y < 91; ++y)
        for (std::int32_t x = 0; x < 161 * 4; ++x) pixels[y * rowBytes + x] = 255;
    // The targets shrink both axes, grow both, then shrink the width while growing the height. The
    // ratios aren't whole (161 / 40 = 4.025), so weights that sum to slightly too little would
    // show up as 254.
    for (const RECT target : {RECT{0, 0, 40, 23}, RECT{0, 0, 333, 200}, RECT{0, 0, 100, 150}}) {
        RasterHandle destination = rasters.rasterNew(&target);
        const std::int32_t status = rasters.rasterCopy(source, destination, &sourceBounds, &target, 0);
        const RasterRecord& out = **destination;
        const std::uint8_t* const outPixels = out.pixels;
        const std::int32_t outRowBytes = out.rowBytes;
        bool flat = true;
        // Both bounds start at 0, so right and bottom double as width and height.
        for (std::int32_t y = 0; y < target.bottom; ++y)
            for (std::int32_t x = 0; x < target.right * 4; ++x) flat = flat && outPixels[y * outRowBytes + x] == 255;
        check(status == 0 && flat, "161x91 white scaled to " + std::to_string(target.right) + "x" +
                                       std::to_string(target.bottom) + " stays white");
        rasters.rasterDispose(destination);
    }
    rasters.rasterDispose(source);
    check(halvorn::host::liveRasterCount() == 0, "no raster left");
}

}  // namespace

int main()
{
    checkThreads();
    checkText();
    checkScaling();
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    return failures == 0 ? 0 : 1;
}

// What a Windows process of halvorn-host sets up before parsing its command line.
#include "platform/windows.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "importer/host/services.h"

namespace halvorn::cli {

// The plug-in's COM objects live in the process's multithreaded apartment, which every thread
// (the worker's, those of info --jobs) joins implicitly once it exists. The command line comes
// from the system as UTF-16 and is handed on as UTF-8, the encoding of every string in the host.
char** startWindowsProcess(int* argc)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // never left: the process ends in it

    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) arguments.push_back(Vell::MakeStdString(std::u16string(wide[i])));
        LocalFree(wide);
    }
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    return pointers.data();
}

}  // namespace halvorn::cli

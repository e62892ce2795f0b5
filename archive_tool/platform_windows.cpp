// qd5_archive on Windows: argv is in the ANSI code page, which cannot hold every file name,
// so the arguments come from the wide command line; stdout translates "\n" unless told not to.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <stdexcept>

#include "archive_tool/platform.h"
#include "base/wide_text.h"
#include "os/windows_text.h"

namespace qd5::tool {

std::vector<std::string> utf8_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot read the command line: " + windows_error_text(error));
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_from_wide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void use_binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace qd5::tool

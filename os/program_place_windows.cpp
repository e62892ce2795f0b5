// Where the program lies, on Windows. Both paths in their long form: the temporary folder is
// often given in 8.3 names (C:\Users\ADMINI~1\...), the program's path seldom.
#include <windows.h>

#include <algorithm>
#include <string>

#include "os/program_place.h"

namespace qd5 {

namespace {

// `get(buffer, size)` returns the length written, or the size needed when the buffer is short.
template <class Get>
std::wstring system_text(Get get) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = get(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(std::max<std::size_t>(length, text.size() * 2));
    }
}

std::filesystem::path long_form(const std::wstring& path) {
    const std::wstring long_path = system_text(
        [&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(path.c_str(), buffer, size); });
    return long_path.empty() ? std::filesystem::path(path) : std::filesystem::path(long_path);
}

}  // namespace

std::filesystem::path program_folder() {
    const std::wstring program = system_text(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
    return program.empty() ? std::filesystem::path() : long_form(program).parent_path();
}

std::filesystem::path temp_folder() {
    const std::wstring folder =
        system_text([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
    return folder.empty() ? std::filesystem::path() : long_form(folder);
}

}  // namespace qd5

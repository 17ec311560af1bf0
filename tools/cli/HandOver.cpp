#include "tools/cli/HandOver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include "tools/cli/ExecBeside.h"
#endif

#ifdef _WIN32

namespace {

// One argument as the C runtime of the started program splits it again.
std::wstring Quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++slashes;
            ++i;
        }
        if (i == arg.size()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(slashes * 2 + 1, L'\\');
        } else {
            out.append(slashes, L'\\');
        }
        out.push_back(arg[i]);
    }
    out.push_back(L'"');
    return out;
}

} // namespace

// Windows has no exec: the helper runs as a child on the same console and standard handles,
// and this program returns its exit code.
int HandToDocuments(char**)
{
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring folder(self, length);
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring rest;
    for (int k = 1; args && k < count; ++k)
        rest += L" " + Quoted(args[k]);
    if (args)
        LocalFree(args);
    DWORD why = ERROR_FILE_NOT_FOUND;
    const std::string relative = TINTORAL_DOCUMENTS_HELPER;
    for (const std::wstring& candidate :
         {folder + L"tintoral-cli-documents.exe", folder + std::wstring(relative.begin(), relative.end()) + L".exe"}) {
        std::wstring line = Quoted(candidate) + rest;
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(candidate.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                            &process)) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
                why = GetLastError();
            continue;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 2;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return int(code);
    }
    std::fprintf(stderr,
                 "tintoral-cli: documents are drawn by tintoral-cli-documents, which cannot be started (Windows error %lu)\n",
                 static_cast<unsigned long>(why));
    return 2;
}

#else

// The process becomes the helper, so its output and exit code are the command's. Returns only
// when it could not be started.
int HandToDocuments(char** argv)
{
    const int why = ExecBeside({"tintoral-cli-documents", TINTORAL_DOCUMENTS_HELPER}, argv, true);
    std::fprintf(stderr, "tintoral-cli: documents are drawn by tintoral-cli-documents, which cannot be started (%s)\n",
                 std::strerror(why));
    return 2;
}

#endif

/*
 * Starts child processes with their standard streams on pipes, to hold a file open from outside
 * the test process or to collect a program's output and exit status. A HeldFile runs this same
 * executable with --hold, which ends up in holdFile. The two sides then take turns: the child says
 * held, each newline sent brings back the file's bytes, and closing the child's input ends it.
 * runProgram instead reads until the pipe closes and then waits.
 */
#include "tests/windows/child_program.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

std::wstring wide(const std::string& text) { return std::filesystem::path(text).wstring(); }

// A command line Windows's argument rules read back as `arguments`.
std::wstring commandLine(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += L'"';
        std::size_t slashes = 0;
        for (const wchar_t c : wide(argument)) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            // Backslashes count as escapes only before a quote. One backslash and a quote become
            // three backslashes and a quote; the backslash in C:\dir stays as it is.
            line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(2 * slashes, L'\\');
        line += L'"';
    }
    return line;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe inheritablePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    if (!::CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) throw std::runtime_error("pipe");
    // Only the child's end is inherited.
    ::SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

PROCESS_INFORMATION start(const std::vector<std::string>& arguments, HANDLE input, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    // CreateProcessW may write into the command line, so it gets a buffer of its own that can be
    // changed.
    std::wstring line = commandLine(arguments);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wide(arguments.front()).c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + arguments.front());
    return process;
}

std::string readSome(HANDLE from) {
    char buffer[4096];
    DWORD got = 0;
    if (!::ReadFile(from, buffer, sizeof buffer, &got, nullptr)) return {};
    return {buffer, got};
}

std::string selfPath() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).string();
}

}  // namespace

HeldFile::HeldFile(const std::string& path, const std::string& share) {
    const Pipe input = inheritablePipe(true);
    const Pipe output = inheritablePipe(false);
    process_ = start({selfPath(), "--hold", path, share}, input.read, output.write);
    ::CloseHandle(input.read);
    ::CloseHandle(output.write);
    toChild_ = input.write;
    fromChild_ = output.read;
    // The child's ends were closed above, so a child that exits without a word breaks the pipe and
    // gives an empty answer here instead of a wait without end.
    if (readSome(fromChild_) != "held\n") throw std::runtime_error("the holder did not start");
}

// Closing the child's input comes first, as that is what makes holdFile's loop stop; the wait, ten
// seconds at most, then gives the child time to release the file.
HeldFile::~HeldFile() {
    ::CloseHandle(toChild_);
    ::WaitForSingleObject(process_.hProcess, 10'000);
    ::CloseHandle(fromChild_);
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
}

std::string HeldFile::readAll() {
    DWORD put = 0;
    ::WriteFile(toChild_, "\n", 1, &put, nullptr);
    return readSome(fromChild_);
}

int holdFile(const std::string& path, const std::string& share) {
    // Reading is shared in every mode; read-write-delete matches both searches below and adds the
    // other two flags.
    DWORD mode = FILE_SHARE_READ;
    if (share.find("write") != std::string::npos) mode |= FILE_SHARE_WRITE;
    if (share.find("delete") != std::string::npos) mode |= FILE_SHARE_DELETE;
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, mode, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    ::WriteFile(out, "held\n", 5, &count, nullptr);
    char line[16];
    while (::ReadFile(in, line, sizeof line, &count, nullptr) && count > 0) {
        char bytes[4096];
        // A zero offset makes each read start at the beginning, wherever the last one stopped.
        OVERLAPPED start{};
        DWORD got = 0;
        ::ReadFile(file, bytes, sizeof bytes, &got, &start);
        ::WriteFile(out, bytes, got, &count, nullptr);
    }
    ::CloseHandle(file);
    return 0;
}

ProgramRun runProgram(const std::vector<std::string>& arguments) {
    const Pipe output = inheritablePipe(false);
    const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    ::SetHandleInformation(nothing, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process = start(arguments, nothing, output.write);
    ::CloseHandle(output.write);
    ::CloseHandle(nothing);
    ProgramRun run;
    // Draining comes before the wait: a child whose output fills the pipe would block and never
    // exit. The loop can end because this process closed its own write end above.
    for (std::string got; !(got = readSome(output.read)).empty();) run.output += got;
    ::CloseHandle(output.read);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    run.status = static_cast<int>(status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return run;
}

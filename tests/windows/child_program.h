#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Another process that holds a file open with a share mode ("read", "read-write",
// "read-write-delete") until destroyed; the test program itself, started with --hold.
class HeldFile {
public:
    HeldFile(const std::string& path, const std::string& share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // What the holder reads through its handle now, from the start.
    std::string readAll();

private:
    PROCESS_INFORMATION process_{};
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
};

// The child's side: opens `path` with `share`, says so, and on each line it is sent writes what
// the file holds; ends when its input closes.
int holdFile(const std::string& path, const std::string& share);

struct ProgramRun {
    int status = -1;
    // Standard output and error, together.
    std::string output;
};

// Runs a program to its end with these arguments (UTF-8).
ProgramRun runProgram(const std::vector<std::string>& arguments);

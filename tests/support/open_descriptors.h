#pragma once

#include <filesystem>
#include <string>

// How many file descriptors the process has open now, as /proc/self/fd lists them.
int openDescriptorCount();

// How many of the descriptors of `process` ("self", or a process id) are open on `file`.
int descriptorsOpenOn(const std::filesystem::path& file, const std::string& process = "self");

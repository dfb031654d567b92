#pragma once

#include <string>
#include <string_view>

namespace kesh::windows {

// The program's paths are UTF-8 byte strings: each call to Windows takes its UTF-16 form, made
// absolute (Wine's ReplaceFileW needs that) and prefixed with \\?\ so that a path past 260
// characters works. A path that is not UTF-8 fails with "Invalid filename".
std::wstring widePath(const std::string& path);

// UTF-16 text from Windows as the program's UTF-8.
std::string narrowText(std::wstring_view text);

// Whether Windows can hold a file of this name (the last component of a path): not a reserved
// device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 and COM or LPT with a
// superscript one, two or three, with any extension, in any case), not ending
// in a dot or a space, and without < > : " | ? * or control characters.
bool isValidFileName(std::string_view name);

// Throws "Invalid filename" unless the last component of `path` is one Windows can hold, so
// that such a name is never opened as a device.
void requireValidFileName(const std::string& path);

// The file runtime's code for what GetLastError() reports.
int codeForError(unsigned long error);

}  // namespace kesh::windows

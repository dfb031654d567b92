#pragma once

#include <string>

class AudioPack;

// What outlives a command, held for the whole run of the program: the open pack, with its
// directory and file binding, and the program folder the preview and saved files go into.
AudioPack& openedPack();

// The folder of the program's executable, with its trailing separator.
const std::string& programFolder();
void setProgramFolder(std::string folder);

// `name` in the program folder. Throws EInOutError ("Invalid filename") while the folder is not
// known, so that no file is ever written relative to whatever the current folder is.
std::string inProgramFolder(const std::string& name);

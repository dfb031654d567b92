#pragma once

#include <string>

class AudioPack;

// What outlives a command, held for the whole run of the program: the open pack, with its
// directory and file binding, and the program folder the preview and saved files go into.
AudioPack& openedPack();

// The folder of the program's executable, with its trailing separator.
const std::string& programFolder();
void setProgramFolder(std::string folder);

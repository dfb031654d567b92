#pragma once

namespace kesh {

// Makes Qt take the plugins the portable folder carries (lib/plugins beside the program, as its
// qt.conf says), also from a folder whose path is no valid UTF-8: Qt decodes the program's path
// into text, which cannot hold such a name, and then finds neither qt.conf nor the plugins, and
// takes the system's. There the plugins are loaded from the path's bytes and given to Qt as
// built-in ones, and Qt looks for no others. Elsewhere Qt reads qt.conf itself. Called before the
// application object is made.
void usePortableFolderPlugins();

}  // namespace kesh

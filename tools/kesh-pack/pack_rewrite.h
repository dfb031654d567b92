#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "pack/new_pack.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"

namespace kesh {

class AudioPack;

namespace pack_tool {

// A command that writes a new version of the pack at `packPath`, to -o or in its place: locks
// the pack for the whole run when in place, opens it, has `plan` lay the new pack out (nothing
// when it was refused, and reported), writes it, and reports how its records differ, each with
// the note `notes` gives it. The exit status.
int rewritePack(const std::string& packPath, const WriteOptions& options,
                const std::function<std::optional<NewPack>(AudioPack&)>& plan,
                const std::function<std::map<int, RecordNote>()>& notes = {});

}  // namespace pack_tool

}  // namespace kesh

#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "pack/pack_format.h"
#include "pack/pack_replacement.h"
#include "pack/staged_sound.h"

namespace kesh {

// The changes made to an open pack and not written yet: for each record, the content staged to
// be its new data, if any, and the history of those changes, which can be undone and redone one
// by one, across records. Nothing is read or written here; the staged content lives in its
// files.
class PackChanges {
public:
    using Content = std::shared_ptr<const StagedSound>;

    // The content staged for record `index` (0 to 122), or null: the pack's own.
    const Content& staged(int index) const;
    // Whether any record is to hold other content than the pack's.
    bool any() const;

    // Record `index` is to hold `content` from now on (null: its own again), as the latest
    // change; what was undone before can no longer be redone. Giving it what it holds changes
    // nothing.
    void set(int index, Content content);

    // Takes back the latest change, or makes again the latest one taken back, and gives the
    // record it changed; nothing when there is none.
    std::optional<int> undo();
    std::optional<int> redo();
    bool canUndo() const noexcept { return !done_.empty(); }
    bool canRedo() const noexcept { return !undone_.empty(); }

    // Forgets every change and its history (the pack was written, or another opened): the staged
    // files are closed once no one else holds them.
    void clear();

    // Each record that is to hold staged content, in record order, its file read through a
    // descriptor of the writer's own (Replacement::opened).
    std::vector<Replacement> replacements() const;

private:
    struct Change {
        int index;
        Content before;
        Content after;
    };

    std::array<Content, pack_format::kRecordCount> staged_{};
    std::vector<Change> done_;
    std::vector<Change> undone_;
};

}  // namespace kesh

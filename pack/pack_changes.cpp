/*
 * Keeps one staged content per record and two stacks of changes, where a change holds the record's
 * content before and after it. A new change goes on the done stack and empties the undone one;
 * undo() and redo() move a change from one stack to the other and put its `before` or `after` back
 * into the record.
 */
#include "pack/pack_changes.h"

#include <algorithm>
#include <cassert>

#include "pack/entry_index.h"

namespace kesh {

const PackChanges::Content& PackChanges::staged(int index) const {
    assert(isEntryIndex(index));
    return staged_[static_cast<std::size_t>(index)];
}

bool PackChanges::any() const {
    return std::any_of(staged_.begin(), staged_.end(),
                       [](const Content& c) { return c != nullptr; });
}

void PackChanges::set(int index, Content content) {
    assert(isEntryIndex(index));
    Content& now = staged_[static_cast<std::size_t>(index)];
    // Pointers are compared, not sounds: a second staged copy of the same bytes counts as a
    // change.
    if (now == content) return;
    done_.push_back({index, now, content});
    undone_.clear();
    now = std::move(content);
}

std::optional<int> PackChanges::undo() {
    if (done_.empty()) return std::nullopt;
    Change change = std::move(done_.back());
    done_.pop_back();
    staged_[static_cast<std::size_t>(change.index)] = change.before;
    const int index = change.index;
    undone_.push_back(std::move(change));
    return index;
}

std::optional<int> PackChanges::redo() {
    if (undone_.empty()) return std::nullopt;
    Change change = std::move(undone_.back());
    undone_.pop_back();
    staged_[static_cast<std::size_t>(change.index)] = change.after;
    const int index = change.index;
    done_.push_back(std::move(change));
    return index;
}

void PackChanges::clear() {
    staged_.fill(nullptr);
    done_.clear();
    undone_.clear();
}

std::vector<Replacement> PackChanges::replacements() const {
    std::vector<Replacement> all;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        // The Replacement points into the staged sound, so it holds good only while someone keeps
        // that sound; clear() may drop the last holder.
        if (const Content& content = staged(i))
            all.push_back({i, content->source, std::nullopt, &content->file});
    }
    return all;
}

}  // namespace kesh

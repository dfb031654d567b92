// Taking a sound out of the window into other programs: dragged from its line, or copied with
// Ctrl+C. Either writes the file "Salvare " writes, beside the program, and offers that file.
#include "pack/audio_pack.h"
#include "platform/forms/file_offer.h"
#include "ui/form1.h"

namespace kesh {

void TForm1::ListBox1LineDragged(int line) {
    if (state_.openedPack().record(line).length == 0) return;
    // The player keeps what it has loaded; a failed write shows its error and starts no drag.
    const std::string file = saveEntry(line, [] {});
    dragFileOut(*ListBox1, file);
}

void TForm1::ListBox1CopyPressed() {
    const std::optional<int> line = ListBox1->itemIndex();
    if (!line || state_.openedPack().record(*line).length == 0) return;
    copyFileToClipboard(saveEntry(*line, [] {}));
}

}  // namespace kesh

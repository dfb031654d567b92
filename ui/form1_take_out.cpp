// Taking a sound out of the window into other programs: dragged from its line, or copied with
// Ctrl+C. Either writes the file "Salvare " writes, beside the program, and offers that file.
#include "pack/audio_pack.h"
#include "platform/forms/file_offer.h"
#include "ui/form1.h"

namespace kesh {

void TForm1::ListBox1LineDragged(int line) {
    if (state_.openedPack().record(line).length == 0) return;
    // Written only when the drop target asks for the file; a failed write offers nothing.
    dragFileOut(*ListBox1, [this, line] { return handOverEntry(line); });
}

void TForm1::ListBox1CopyPressed() {
    const std::optional<int> line = ListBox1->itemIndex();
    if (!line || state_.openedPack().record(*line).length == 0) return;
    copyFileToClipboard(handOverEntry(*line));
}

std::string TForm1::handOverEntry(int line) {
    // The player keeps what it has loaded, unless the file handed over takes the place of the
    // one it plays: then it lets go first, as for "Salvare ", so that the two never differ.
    return saveEntry(line, [this, line] {
        const std::string name = ListBox1->item(line)->text().toStdString();
        if (isPreviewFile(state_.entryFileInProgramFolder(name))) MediaPlayer1->close();
    });
}

}  // namespace kesh

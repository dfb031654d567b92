// Taking a sound out of the window into other programs: dragged from its line, or copied with
// Ctrl+C. Either writes the file "Salvare " writes, beside the program, and offers that file.
#include "pack/pack_session.h"
#include "platform/forms/file_offer.h"
#include "ui/form1.h"

namespace kesh {

void TForm1::ListBox1LineDragged(int line) {
    if (!session_.entryWithData(line)) return;
    // Written only when the drop target asks for the file; a failed write offers nothing.
    dragFileOut(*ListBox1, [this, line] { return handOver(line); });
}

void TForm1::ListBox1CopyPressed() {
    const std::optional<int> line = session_.entryWithData(ListBox1->itemIndex());
    if (!line) return;
    copyFileToClipboard(handOver(*line));
}

std::string TForm1::handOver(int line) {
    return shownSaving(
        [&] { return session_.handOver(line, [this] { MediaPlayer1->closeSound(); }); });
}

}  // namespace kesh

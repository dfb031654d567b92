#pragma once

#include <QIcon>
#include <QString>

namespace kesh {

class PackSession;
class TListBox;

// What a line shows of the content staged for its record, while the pack does not hold it yet:
// the line keeps its text (the record's name) and gets a mark, one of its own where the game
// would not take the content (unlike the original, as `kesh-pack check --like` judges), and an
// accessible description; its hint begins with what was done.
class LineMarks {
public:
    // `session` has the pack the list shows; both outlive this.
    LineMarks(TListBox& list, PackSession& session);

    // Shows what `line` holds now: its mark, its description, and a hint asked for again.
    void show(int line);

    // The hint of a line whose record holds staged content: what was done to which file, how it
    // is unlike the original if it is, then what the record will hold, as any line's hint says
    // it. Empty for a line with none.
    QString hint(int line) const;

private:
    TListBox& list_;
    PackSession& session_;
    QIcon replaced_;
    QIcon unlike_;
};

}  // namespace kesh

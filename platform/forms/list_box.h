#pragma once

#include <QListWidget>
#include <optional>

// A single-selection list of text lines in the order they were added, one line per row at the
// font's height.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // The selected line's position, or none when no line is selected.
    std::optional<int> itemIndex() const;
};

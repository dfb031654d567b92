#pragma once

#include <QString>

namespace kesh {

// A file dialog's filter as the form library writes it: pairs of a description and its
// patterns, all separated by bars, the patterns by semicolons: "Sound files|*.wav;*.flac|All
// files|*". As Qt's dialogs take it: "Sound files (*.wav *.flac);;All files (*)".
QString dialogNameFilters(const QString& filter);

// The extension of the first pattern ("wad" for "*.wad"), or "" when it has none.
QString dialogFilterSuffix(const QString& filter);

}  // namespace kesh

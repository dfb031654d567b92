#pragma once

#include <QString>

namespace kesh {

// The title a program takes from its executable: the file name without its folder, cut at its
// first period, with every character after the first lower-cased: "/opt/KESH.bin" gives "Kesh",
// "/opt/kesh" gives "kesh".
QString applicationTitle(const QString& exePath);

}  // namespace kesh

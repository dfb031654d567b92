#pragma once

#include <map>

#include "pack/format_matching.h"
#include "tools/kesh-pack/change_report.h"

namespace kesh::pack_tool {

// What the report says of each converted record: the conversion, and the samples clipped if any.
std::map<int, RecordNote> conversionNotes(const FormatMatching& matching);

}  // namespace kesh::pack_tool

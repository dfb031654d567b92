/*
 * Builds the one-line account of a staged replacement by appending parts to a single string in a
 * fixed order. The file name and the conversion are there in every case; the new length, the
 * clipped samples and the note on a much longer sound join only when their conditions hold, each
 * behind a separator.
 */
#include "pack/staged_description.h"

#include <cstdio>
#include <optional>

#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "pack/staged_sound.h"
#include "platform/files/file_paths.h"

namespace kesh {

namespace {

constexpr const char* kSeparator = " \u00B7 ";
// A sound this many times as long as the one it replaces is told: the game may cut it short.
constexpr double kLongerTold = 1.5;

// Nothing for a record without a sound, which makes describeChange leave that length out.
std::optional<double> secondsOf(const EntryReport& report) {
    if (!report.sound) return std::nullopt;
    return report.sound->seconds;
}

std::string formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string describeChange(const StagedSound& staged, const EntryReport& now,
                           const EntryReport& original) {
    const std::string fileName = staged.source.substr(kesh::extractFilePath(staged.source).size());
    std::string text = fileName + ": ";
    text += staged.conversion.empty() ? std::string("taken as it is") : staged.conversion;
    const std::optional<double> seconds = secondsOf(now);
    const std::optional<double> was = secondsOf(original);
    if (seconds) {
        text += kSeparator + formatted("%.2f s", *seconds);
        if (was) text += formatted(" (was %.2f s)", *was);
    }
    if (staged.clippedSamples > 0)
        text += kSeparator + kesh::clippedSamplesText(staged.clippedSamples);
    // The test for 0 keeps the division below from a zero length. The limit itself counts: 1.5 s
    // replacing 1.0 s is told, 1.4 s is not.
    if (seconds && was && *was > 0 && *seconds >= kLongerTold * *was)
        text += kSeparator + formatted("%.1f \u00D7 longer than the original", *seconds / *was);
    return text;
}

}  // namespace kesh

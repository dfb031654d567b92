/*
 * Marks and describes the lines whose content is staged but not yet written. Both show() and
 * hint() take the staged content from the session and report on it and on the pack's own entry;
 * the differences between the two reports choose the icon and add the words on how it is unlike.
 * Only the two icons are kept here, so show() has to be called again after a line's staged content
 * changes.
 */
#include "ui/line_marks.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <string>
#include <vector>

#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "pack/pack_session.h"
#include "pack/staged_description.h"
#include "pack/template_comparison.h"
#include "platform/forms/list_box.h"

namespace kesh {

namespace {

// How the original is named where the new content is unlike it.
constexpr const char* kOriginal = "the original's";

// A dot in the list's highlight colour, as editors mark what is not saved yet.
QIcon replacedMark(const TListBox& list, int size) {
    // The pixmap has device pixels, the drawing logical ones: size 16 at ratio 2 gives 32 by 32
    // pixels, still painted as 16 by 16.
    const qreal ratio = list.devicePixelRatioF();
    QPixmap dot(QSize(size, size) * ratio);
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(list.palette().color(QPalette::Highlight));
    // Half the size, centred: for 16, a dot 8 across that starts at 4.
    const qreal across = size * 0.5;
    painter.drawEllipse(QRectF((size - across) / 2, (size - across) / 2, across, across));
    return QIcon(dot);
}

// Empty when nothing differs. The staged content goes first and the pack's entry second, the one
// kOriginal names.
std::vector<std::string> unlikeTheOriginal(PackSession& session, int line,
                                           const StagedSound& staged) {
    AudioPack& pack = session.pack();
    return recordDifferences(reportContent(pack, line, staged.file, staged.size),
                             reportEntry(pack, line), kOriginal);
}

// "a" and "b" give "a; b"; no parts give an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) all += (all.empty() ? "" : "; ") + part;
    return all;
}

}  // namespace

LineMarks::LineMarks(TListBox& list, PackSession& session)
    : list_(list),
      session_(session),
      unlike_(list.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &list)) {
    // Marks as tall as a line, so that a marked line is no taller than the others.
    const int size = list.fontMetrics().height();
    list_.setIconSize(QSize(size, size));
    replaced_ = replacedMark(list, size);
}

void LineMarks::show(int line) {
    QListWidgetItem* item = list_.item(line);
    if (!item) return;
    // Done before the staged check, as a line that was just restored needs a new hint too.
    list_.forgetLineHint(line);
    const PackChanges::Content& staged = session_.changes().staged(line);
    if (!staged) {
        // Also the way back after an undo or a restore: both the mark and the description must go.
        item->setIcon(QIcon());
        item->setData(Qt::AccessibleDescriptionRole, QVariant());
        return;
    }
    const std::vector<std::string> unlike = unlikeTheOriginal(session_, line, *staged);
    item->setIcon(unlike.empty() ? replaced_ : unlike_);
    AudioPack& pack = session_.pack();
    std::string description =
        "replaced, not written yet: " +
        describeChange(*staged, reportContent(pack, line, staged->file, staged->size),
                       reportEntry(pack, line));
    if (!unlike.empty()) description += "; unlike the original: " + joined(unlike);
    item->setData(Qt::AccessibleDescriptionRole, QString::fromStdString(description));
}

QString LineMarks::hint(int line) const {
    const PackChanges::Content& staged = session_.changes().staged(line);
    if (!staged) return {};
    AudioPack& pack = session_.pack();
    const EntryReport now = reportContent(pack, line, staged->file, staged->size);
    std::string hint = describeChange(*staged, now, reportEntry(pack, line));
    // Left out when empty, so the hint then has one line break less before the entry's
    // description.
    const std::vector<std::string> unlike = unlikeTheOriginal(session_, line, *staged);
    // Appended piece by piece: "\n" + a string trips GCC 12's -Wrestrict at -O3.
    if (!unlike.empty()) hint.append("\nunlike the original: ").append(joined(unlike));
    hint.append("\n").append(describeEntry(now));
    return QString::fromStdString(hint);
}

}  // namespace kesh

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTest>
#include <filesystem>
#include <functional>

#include "platform/files/runtime_errors.h"
#include "platform/forms/error_box.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/own_device.h"

using namespace kesh;

namespace {

// The sound pack with records that exercise the faults:
//   4 part way past the end     5 offset with the top bit   6 length with the top bit
//   7 empty name                8 "..."                     9 a name too long for the file system
//   10 "full"                   11 a name that ends in a folder separator
void addFaultRecords(SoundPack& pack) {
    const std::vector<char> sound = pack.entryBytes(0);
    pack.builder.record(5, "offset.wav", 10, 0x80000000u);
    pack.builder.record(6, "length.wav", 0x80000000u, 0);
    pack.builder.entry(7, "", sound);
    pack.builder.entry(8, "...", sound);
    pack.builder.entry(9, std::string(200, '\xE9'), sound);
    pack.builder.entry(10, "full", sound);
    pack.builder.entry(11, "sounds\\", sound);
    const auto size = static_cast<std::uint32_t>(pack.builder.bytes().size());
    pack.builder.record(4, "past-end.wav", 100, size - 50);
}

// The text the open shows when the process has no file descriptors left. It runs in a child
// process, whose limit is lowered, so that nothing else of the test is starved.
QString openTextWithNoDescriptorsLeft(AudioPack& pack, const std::string& path) {
    int result[2];
    if (::pipe(result) != 0) return {};
    // Sanitizers check each type once, through a pipe of their own: done while one can be had.
    try {
        throw EInOutError(4);
    } catch (const EInOutError&) {
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        const int lowest = ::open("/dev/null", O_RDONLY);
        const rlimit tight{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        ::setrlimit(RLIMIT_NOFILE, &tight);
        std::string text;
        try {
            pack.open(path);
        } catch (const std::exception& error) {
            text = error.what();
        }
        const ssize_t ignored = ::write(result[1], text.data(), text.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(result[1]);
    char buffer[256];
    const ssize_t got = ::read(result[0], buffer, sizeof buffer);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return errorBoxText(QString::fromUtf8(buffer, got > 0 ? got : 0));
}

// The text `command` shows when the disk fills up after `bytes` bytes of the file being written,
// over an old file at `target` that must come through it whole.
QString textOnFullDisk(PackWindow& w, rlim_t bytes, const std::string& target,
                       const std::function<void()>& command) {
    const std::vector<char> old(3000, 'o');
    writeWholeFile(target, old);
    QString text;
    {
        const FileSizeLimit full(bytes);
        text = w.failing(command).text;
    }
    if (readWholeFile(target) != old) return QStringLiteral("the old file was lost");
    const std::filesystem::directory_iterator files(w.programFolder());
    if (std::distance(begin(files), end(files)) != 1)
        return QStringLiteral("a file was left beside it");
    return text;
}

// The text the open dialog's open of `name`, in the temporary folder, shows.
QString openText(PackWindow& w, const std::string& name) {
    return w.failing([&] { openPackThroughDialog(w.form, w.folder.file(name)); }).text;
}

struct Fault {
    const char* name;
    std::function<QString(PackWindow&)> provoke;  // returns the error box's text
    QString text;
    std::function<void(PackWindow&)> mend = [](PackWindow&) {};
};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"missing file", [](PackWindow& w) { return openText(w, "missing.wad"); },
         "File not found."},
        {"missing folder", [](PackWindow& w) { return openText(w, "none/x.wad"); },
         "Invalid filename."},
        {"a folder as the pack",
         // The dialog walks into a folder rather than return it, so the open is called here as
         // the command calls it, with its error going to the same box.
         [](PackWindow& w) {
             const std::string folder = w.folder.path().string();
             return w
                 .failing(
                     [&w, folder] { TApplication::run([&] { w.session.pack().open(folder); }); })
                 .text;
         },
         "File access denied."},
        {"33,499 bytes",
         [](PackWindow& w) {
             writeWholeFile(w.folder.file("short.wad"), std::vector<char>(33499, 0));
             return openText(w, "short.wad");
         },
         "Read beyond end of file."},
        {"too many open files",
         [](PackWindow& w) { return openTextWithNoDescriptorsLeft(w.session.pack(), w.packPath); },
         "Too many open files."},
        {"entry past the end", [](PackWindow& w) { return w.failing([&] { w.preview(4); }).text; },
         "Read beyond end of file."},
        {"offset top bit", [](PackWindow& w) { return w.failing([&] { w.preview(5); }).text; },
         "I/O error 131."},
        {"length top bit", [](PackWindow& w) { return w.failing([&] { w.preview(6); }).text; },
         "Out of memory."},
        {"entry that is no sound",
         [](PackWindow& w) { return w.failing([&] { w.preview(3); }).text; },
         "Format not recognised."},
        {"target folder missing",
         [](PackWindow& w) {
             w.session.setProgramFolder(w.folder.withSeparator() + "gone/");
             return w.failing([&] { w.preview(0); }).text;
         },
         "Invalid filename.", [](PackWindow& w) { w.session.setProgramFolder(w.programFolder()); }},
        {"program folder not known",
         // Never relative to the current folder, which is the test's folder here.
         [](PackWindow& w) {
             w.session.setProgramFolder("");
             const std::filesystem::path before = std::filesystem::current_path();
             std::filesystem::current_path(w.folder.path());
             const QString text = w.failing([&] { w.save(0); }).text;
             std::filesystem::current_path(before);
             return std::filesystem::exists(w.folder.file("short.wav")) ? QString("written") : text;
         },
         "Invalid filename.", [](PackWindow& w) { w.session.setProgramFolder(w.programFolder()); }},
        {"target a folder",
         [](PackWindow& w) {
             std::filesystem::create_directory(w.inProgram("tempo.wav"));
             return w.failing([&] { w.preview(0); }).text;
         },
         "File access denied.",
         [](PackWindow& w) { std::filesystem::remove(w.inProgram("tempo.wav")); }},
        {"empty name", [](PackWindow& w) { return w.failing([&] { w.save(7); }).text; },
         "File access denied."},
        {"dot-only name", [](PackWindow& w) { return w.failing([&] { w.save(8); }).text; },
         "File access denied."},
        {"name of a folder", [](PackWindow& w) { return w.failing([&] { w.save(11); }).text; },
         "File access denied."},
        {"name too long", [](PackWindow& w) { return w.failing([&] { w.save(9); }).text; },
         "I/O error 206."},
        {"a device as the target",
         [](PackWindow& w) {
             // The entry named "full" goes to a full device of the test's own (a FIFO where
             // only root may make a device), never to the machine's /dev/full.
             const std::string devices = w.folder.file("devices");
             std::filesystem::create_directory(devices);
             const std::string full = devices + "/full";
             if (!makeFullDevice(full)) ::mkfifo(full.c_str(), 0644);
             w.session.setProgramFolder(devices + "/");
             return w.failing([&] { w.save(10); }).text;
         },
         "File access denied.",
         [](PackWindow& w) { w.session.setProgramFolder(w.programFolder()); }},
        {"disk full part way",
         [](PackWindow& w) {
             return textOnFullDisk(w, 1000, w.inProgram("short.wav"), [&] { w.save(0); });
         },
         "Disk full."},
        {"disk full at the first byte",
         [](PackWindow& w) {
             return textOnFullDisk(w, 0, w.inProgram("tempo.wav"), [&] { w.preview(0); });
         },
         "I/O error 112."},
        {"pack cut short after opening",
         [](PackWindow& w) {
             std::filesystem::resize_file(w.packPath, 33500);
             return w.failing([&] { w.preview(0); }).text;
         },
         "Read beyond end of file.", [](PackWindow& w) { w.pack.builder.write(w.packPath); }},
    };
    return table;
}

}  // namespace

class FaultTableTest : public QObject {
    Q_OBJECT
private slots:
    void eachFaultShowsItsTextAndTheProgramGoesOn_data() {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < faults().size(); ++i)
            QTest::newRow(faults()[i].name) << static_cast<int>(i);
    }
    void eachFaultShowsItsTextAndTheProgramGoesOn() {
        QFETCH(int, row);
        const Fault& fault = faults()[static_cast<std::size_t>(row)];
        PackWindow w({.adjust = addFaultRecords});
        QVERIFY(w.opened);

        QCOMPARE(fault.provoke(w), fault.text);
        // The list still shows the pack in use, and nothing looks busy.
        QCOMPARE(w.form.ListBox1->count(), 123);
        QCOMPARE(w.form.ListBox1->item(0)->text(), QStringLiteral("short.wav"));
        QVERIFY(!QGuiApplication::overrideCursor());
        if (std::filesystem::exists(w.inProgram("../full"))) QFAIL("wrote outside");

        // A good command afterwards works.
        fault.mend(w);
        w.preview(0);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("Done."));
        QCOMPARE(readWholeFile(w.inProgram("tempo.wav")), w.pack.entryBytes(0));
        QCOMPARE(w.form.MediaPlayer1->mode(), DeviceMode::Stopped);
        w.save(0);
        QCOMPARE(readWholeFile(w.inProgram("short.wav")), w.pack.entryBytes(0));
    }
};

KESH_GUI_TEST_MAIN(FaultTableTest)
#include "fault_table_test.moc"

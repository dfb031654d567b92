// kesh-pack's writing commands end to end: replace, build and diff, the real executable on packs
// the tests make, and every refusal checked to leave nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/pack_format.h"
#include "tests/support/child_output.h"
#include "tests/support/file_system_restrictions.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

using ToolRun = ChildOutput;

struct RunOptions {
    // A limit on the size of every file the tool writes, as a full disk would set one; the tool
    // must fail writing past it (EFBIG) rather than die of the signal.
    std::optional<rlim_t> fileSizeLimit;
    std::string input = "/dev/null";
    // Standard input from this descriptor instead, when it is not -1.
    int inputDescriptor = -1;
    // Called once the tool runs, with its process id, before its output is read.
    std::function<void(pid_t)> whileRunning = nullptr;
    // Whether the tool's first message waits until then: its standard error starts out full.
    bool errorsWait = false;
    // A system call that fails with EIO in the tool, when it is not -1.
    long failingCall = -1;
    // Whether the tool's standard output starts out full and never waits: its writes fail
    // (EAGAIN) until the test reads. collectChildOutput reads it before standard error.
    bool outputFull = false;
};

// The status of a run whose system call could not be made to fail on this system.
constexpr int kCannotFailACall = 125;

// Runs kesh-pack in a child of its own: its output comes through pipes, which no file size limit
// touches, and a watchdog ends it should it ever hang.
ToolRun keshPack(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    std::vector<std::string> words = {KESH_PACK};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    std::size_t filled = 0;
    std::size_t outputFilled = 0;
    if (options.outputFull) {
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
        const std::array<char, 512> filler{};
        for (ssize_t put; (put = ::write(out[1], filler.data(), filler.size())) > 0;)
            outputFilled += static_cast<std::size_t>(put);
    }
    if (options.errorsWait) {
        ::fcntl(err[1], F_SETPIPE_SZ, 4096);
        const int flags = ::fcntl(err[1], F_GETFL);
        ::fcntl(err[1], F_SETFL, flags | O_NONBLOCK);
        const std::array<char, 512> filler{};
        for (ssize_t put; (put = ::write(err[1], filler.data(), filler.size())) > 0;)
            filled += static_cast<std::size_t>(put);
        ::fcntl(err[1], F_SETFL, flags);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = options.inputDescriptor >= 0 ? options.inputDescriptor
                                                       : ::open(options.input.c_str(), O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        if (options.fileSizeLimit) {
            // The signal as a shell leaves it: the tool must not die of it.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.failingCall >= 0 && !failSystemCall(options.failingCall, EIO))
            ::_exit(kCannotFailACall);
        ::alarm(30);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (options.whileRunning) options.whileRunning(child);
    ToolRun run = collectChildOutput(child, out[0], err[0]);
    run.err.erase(0, filled);
    run.out.erase(0, outputFilled);
    return run;
}

// Everything in a folder: each file's bytes (a large file by its size and time), each link's
// target, each folder and FIFO.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status) && entry.file_size() > (1u << 24)) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            entries[name] = "file of " + std::to_string(info.st_size) + " bytes, changed at " +
                            std::to_string(info.st_mtim.tv_sec) + "." +
                            std::to_string(info.st_mtim.tv_nsec);
        } else if (fs::is_regular_file(status)) {
            const std::vector<char> bytes = readWholeFile(entry.path().string());
            entries[name] = std::string(bytes.begin(), bytes.end());
        } else {
            entries[name] = fs::is_directory(status) ? "folder" : "other";
        }
    }
    return entries;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

class KeshPackWriting : public ::testing::Test {
protected:
    void SetUp() override {
        builder_.poke(0, patternBytes(536, 7));
        builder_.entry(0, "door.wav", makeWav({.seconds = 0.3}));
        builder_.entry(1, "bell.wav", makeWav({.sampleRate = 11025, .seconds = 0.4}));
        builder_.entry(2, "sounds\\caf\xE9.wav", makeWav({.seconds = 0.2}));
        builder_.entry(3, "a=b.wav", makeWav({.seconds = 0.1}));
        builder_.entry(4, "wind.wav", makeWav({.channels = 2, .seconds = 0.5}));
        builder_.write(pack());
    }

    std::string pack() const { return file("sounds.wad"); }
    std::string file(const std::string& name) const { return folder_.file(name); }

    TempFolder folder_;
    PackBuilder builder_;
};

TEST_F(KeshPackWriting, ExtractAllThenBuildLikeGivesTheSamePackByteForByte) {
    ASSERT_EQ(keshPack({"extract-all", pack(), "-o", file("dir")}).status, 0);
    const ToolRun run = keshPack({"build", file("dir"), "-o", file("new.wad"), "--like", pack()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file("new.wad") + ": 0 records changed\n");
    EXPECT_EQ(readWholeFile(file("new.wad")), builder_.bytes());
}

TEST_F(KeshPackWriting, BuildReportsTheRecordsAnEditedFolderChanged) {
    ASSERT_EQ(keshPack({"extract-all", pack(), "-o", file("dir")}).status, 0);
    const std::vector<char> edited = makeWav({.sampleRate = 8000, .seconds = 0.4});
    writeWholeFile(file("dir/bell.wav"), edited);
    std::vector<char> sameLength = readWholeFile(file("dir/wind.wav"));
    sameLength.back() ^= 1;
    writeWholeFile(file("dir/wind.wav"), sameLength);

    const ToolRun run = keshPack({"build", file("dir"), "-o", file("new.wad"), "--like", pack()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "entry 1 (bell.wav): length " +
                           std::to_string(builder_.entryData(1).size()) + " -> " +
                           std::to_string(edited.size()) + "\nentry 4 (wind.wav): bytes differ\n" +
                           file("new.wad") + ": 2 records changed\n");
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 1), edited);
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 4), sameLength);
    EXPECT_EQ(keshPack({"check", file("new.wad")}).status, 0);
}

// A modder who tries sounds again and again: a replace in place ten times, with a longer sound
// and a shorter one in turn, leaves the pack at the size the first one gave it.
TEST_F(KeshPackWriting, TenReplacesLeaveThePackAtTheSizeOfOne) {
    writeWholeFile(file("long.wav"), makeWav({.sampleRate = 44100, .seconds = 0.6}));
    writeWholeFile(file("short.wav"), makeWav({.seconds = 0.05}));
    std::uintmax_t afterOne = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string sound = file(i % 2 == 0 ? "long.wav" : "short.wav");
        const ToolRun run = keshPack({"replace", pack(), "bell.wav=" + sound, "--in-place"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(entryFromWindowCode(pack(), 1), readWholeFile(sound)) << i;
        if (i == 0) afterOne = fs::file_size(pack());
        EXPECT_EQ(fs::file_size(pack()), afterOne) << i;
    }
    EXPECT_EQ(afterOne, builder_.bytes().size() + fs::file_size(file("long.wav")));
    for (const int i : {0, 2, 3, 4})
        EXPECT_EQ(entryFromWindowCode(pack(), i), builder_.entryData(i));
}

// compact gives the smallest pack of the same records: diff finds no change, records that
// shared data still share it, and the pack lost its gaps.
TEST_F(KeshPackWriting, CompactGivesTheSmallestPackOfTheSameRecords) {
    PackBuilder gappy = builder_;
    gappy.poke(gappy.bytes().size(), patternBytes(5000, 3));  // no record points here
    gappy.entry(5, "after-the-gap.wav", makeWav({.seconds = 0.1}));
    gappy.record(6, "shares-door.wav", static_cast<std::uint32_t>(gappy.entryData(0).size()),
                 33500);
    gappy.write(file("gappy.wad"));

    ToolRun run = keshPack({"compact", file("gappy.wad"), "-o", file("small.wad")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file("small.wad") + ": 0 records changed\n");
    EXPECT_EQ(fs::file_size(file("small.wad")), fs::file_size(file("gappy.wad")) - 5000);
    EXPECT_EQ(keshPack({"diff", file("gappy.wad"), file("small.wad")}).status, 0);
    AudioPack small;
    small.open(file("small.wad"));
    EXPECT_EQ(small.record(6).offset, small.record(0).offset);

    // In place, in one rename; a pack compact already stays byte for byte.
    run = keshPack({"compact", file("gappy.wad"), "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(file("gappy.wad")), readWholeFile(file("small.wad")));
    ASSERT_EQ(keshPack({"compact", pack(), "-o", file("same.wad")}).status, 0);
    EXPECT_EQ(readWholeFile(file("same.wad")), builder_.bytes());
    // It writes over nothing that exists without --force.
    run = keshPack({"compact", file("gappy.wad"), "-o", file("small.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("exists; --force replaces it"), std::string::npos) << run.err;
}

// A pack of 3 GiB, its records below the last offset a pack can point at, is edited: a
// replacement that fits goes in place, and one that does not makes a compacted pack. Sparse
// files, which take no room.
TEST_F(KeshPackWriting, AThreeGiBPackIsEdited) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    PackBuilder big;
    big.record(0, "first.wav", static_cast<std::uint32_t>(kGiB), 33500);
    big.record(1, "second.wav", static_cast<std::uint32_t>(2 * kGiB - 33500),
               static_cast<std::uint32_t>(kGiB + 33500));
    big.write(file("big.wad"));
    fs::resize_file(file("big.wad"), 3 * kGiB);
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));

    ToolRun run = keshPack({"replace", file("big.wad"), "1=" + file("x.wav"), "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::file_size(file("big.wad")), 3 * kGiB);
    EXPECT_EQ(entryFromWindowCode(file("big.wad"), 1), readWholeFile(file("x.wav")));
    // Too long for its old place, which the second entry's new data now reaches into: it goes
    // where the rest of the second entry's old data was.
    writeWholeFile(file("longer.wav"), {});
    fs::resize_file(file("longer.wav"), kGiB + 100);
    run = keshPack({"replace", file("big.wad"), "0=" + file("longer.wav"), "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    AudioPack edited;
    edited.open(file("big.wad"));
    EXPECT_EQ(edited.record(0).length, kGiB + 100);
    EXPECT_LE(edited.record(0).offset, static_cast<std::int32_t>(pack_format::kLargestOffset));
    EXPECT_EQ(edited.size(), 3 * kGiB);
    EXPECT_EQ(entryFromWindowCode(file("big.wad"), 1), readWholeFile(file("x.wav")));
}

// replace --in-place reads the pack it locked, and only that: another file put under the pack's
// name between the lock and the read (here while the lock's open waits for a permission that the
// test holds back) is never read, and nothing is written.
TEST_F(KeshPackWriting, InPlaceNoticesAPackSwappedBetweenItsLockAndItsRead) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    PackBuilder otherNames;
    otherNames.entry(1, "gong.wav", makeWav({.seconds = 0.1}));
    // Each read, the other file would fail in its own words: as a pack too short, or as one
    // without an entry of that name.
    const std::vector<std::vector<char>> others = {{'n', 'o', 't'}, otherNames.bytes()};
    for (const std::vector<char>& other : others) {
        builder_.write(pack());
        writeWholeFile(file("other.wad"), other);
        const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (watch < 0) GTEST_SKIP() << "no fanotify here (it needs root)";
        if (::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, pack().c_str()) != 0) {
            ::close(watch);
            GTEST_SKIP() << "this kernel holds back no opens";
        }
        bool swapped = false;
        const auto swapAtTheLock = [&](pid_t tool) {
            for (int events = 0; events < 10 && !swapped; ++events) {
                pollfd ready{watch, POLLIN, 0};
                if (::poll(&ready, 1, 10000) != 1) break;
                fanotify_event_metadata event{};
                if (::read(watch, &event, sizeof event) < static_cast<ssize_t>(sizeof event)) break;
                if (event.pid == tool) {
                    fs::rename(file("other.wad"), pack());
                    swapped = true;
                }
                const fanotify_response allow{event.fd, FAN_ALLOW};
                if (::write(watch, &allow, sizeof allow) != sizeof allow) break;
                ::close(event.fd);
            }
            ::close(watch);
        };
        const ToolRun run =
            keshPack({"replace", pack(), "bell.wav=" + file("x.wav"), "--in-place"},
                     {.fileSizeLimit = std::nullopt, .whileRunning = swapAtTheLock});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "kesh-pack: " + pack() + ": changed since it was read; nothing was written.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readWholeFile(pack()), other);
    }
}

// The worked example of the README: extract, edit, replace, check.
TEST_F(KeshPackWriting, ReplaceWritesACopyInWhichOnlyTheChosenEntriesChange) {
    ASSERT_EQ(keshPack({"extract", pack(), "bell.wav", "-o", file("edit")}).status, 0);
    const std::vector<char> edited = makeWav({.sampleRate = 44100, .seconds = 0.25});
    writeWholeFile(file("edit/bell.wav"), edited);
    const std::vector<char> other = makeWav({.seconds = 0.15});
    writeWholeFile(file("other.wav"), other);

    ToolRun run =
        keshPack({"replace", pack(), "bell.wav=" + file("edit/bell.wav"),
                  "2=" + file("other.wav") + ":sounds\\\u00E9t\u00E9.wav", "-o", file("new.wad")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run.out, "\n"), 3u) << run.out;
    EXPECT_NE(run.out.find("entry 2 (sounds\\\u00E9t\u00E9.wav): name sounds\\caf\u00E9.wav -> "
                           "sounds\\\u00E9t\u00E9.wav, length "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(keshPack({"check", file("new.wad")}).status, 0);

    // The old pack is the start of the new one, but for the two records' own fields and the
    // shorter sound, which went where entry 2's was; the longer one went behind the end.
    const std::vector<char> old = builder_.bytes();
    const std::vector<char> written = readWholeFile(file("new.wad"));
    AudioPack oldPack;
    oldPack.open(pack());
    ASSERT_LT(other.size(), oldPack.record(2).length);
    ASSERT_EQ(written.size(), old.size() + edited.size());
    const std::vector<std::pair<std::size_t, std::size_t>> changed = {
        {536 + 268 * 1 + 260, 8},  // record 1's length and offset
        {536 + 268 * 2, 268},      // record 2's name, length and offset
        {static_cast<std::size_t>(oldPack.record(2).offset), other.size()},
    };
    std::size_t from = 0;
    for (const auto& [start, size] : changed) {
        EXPECT_TRUE(std::equal(old.begin() + static_cast<std::ptrdiff_t>(from),
                               old.begin() + static_cast<std::ptrdiff_t>(start),
                               written.begin() + static_cast<std::ptrdiff_t>(from)))
            << from << " to " << start;
        from = start + size;
    }
    EXPECT_TRUE(std::equal(old.begin() + static_cast<std::ptrdiff_t>(from), old.end(),
                           written.begin() + static_cast<std::ptrdiff_t>(from)));

    // The window copies the new entries byte for byte, and diff sees exactly these two.
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 1), edited);
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 2), other);
    run = keshPack({"diff", pack(), file("new.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count(run.out, "\n"), 3u) << run.out;
    EXPECT_NE(run.out.find("entry 1 (bell.wav): length"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 records differ\n"), std::string::npos);
}

TEST_F(KeshPackWriting, SelectorsReadAsTheExtractOnesWithAnEqualsSignInAName) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    const ToolRun run =
        keshPack({"replace", pack(), "a=b.wav=" + file("x.wav"), "-o", file("new.wad")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 3), readWholeFile(file("x.wav")));
}

TEST_F(KeshPackWriting, InPlaceAndForceReplaceInOneRename) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    writeWholeFile(file("new.wad"), {'o', 'l', 'd'});
    ToolRun run =
        keshPack({"replace", pack(), "0=" + file("x.wav"), "-o", file("new.wad"), "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 0), readWholeFile(file("x.wav")));

    run = keshPack({"replace", pack(), "4=" + file("x.wav"), "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entryFromWindowCode(pack(), 4), readWholeFile(file("x.wav")));
    EXPECT_EQ(entryFromWindowCode(pack(), 0), builder_.entryData(0));
    EXPECT_NE(run.out.find("entry 4 (wind.wav): length"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(pack() + ": 1 record changed\n"), std::string::npos) << run.out;
    // Nothing but the three files.
    EXPECT_EQ(snapshot(folder_.path()).size(), 3u);
}

// Each refusal names what is wrong, exits 1 and leaves every file as it was.
TEST_F(KeshPackWriting, RefusalsLeaveNothingBehind) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    writeWholeFile(file("huge.wav"), {});
    fs::resize_file(file("huge.wav"), 0x80000000u);  // sparse: it takes no room
    ASSERT_EQ(::mkfifo(file("fifo.wav").c_str(), 0600), 0);
    fs::create_directory(file("folder.wav"));
    fs::create_hard_link(pack(), file("hard-link.wad"));
    fs::create_symlink(pack(), file("link.wad"));
    writeWholeFile(file("exists.wad"), {'k', 'e', 'e', 'p'});
    fs::create_symlink(file("nowhere.wad"), file("dangling.wad"));
    // Its one entry holds every byte up to the first offset past the last a pack can point at:
    // there is no free space below it, and the pack is as compact as it can be.
    PackBuilder far;
    far.record(0, "all.wav", 0x80000000u - 33500, 33500);
    far.write(file("far.wad"));
    fs::resize_file(file("far.wad"), 0x80000000u);
    fs::create_directory(file("dir"));
    writeWholeFile(file("names.txt"), {'s', 'n', 'o', 'w', '\xE2', '\x98', '\x83', '\n'});
    std::string tooMany;
    for (int i = 0; i < 124; ++i) tooMany += "n" + std::to_string(i) + "\n";
    writeWholeFile(file("many.txt"), {tooMany.begin(), tooMany.end()});
    // One byte more than 123 names of 259 characters of three bytes each, with their line ends.
    writeWholeFile(file("long.txt"), std::vector<char>(123 * (259 * 3 + 2) + 1, '\n'));
    writeWholeFile(file("d.wav"), {'d'});
    PackBuilder broken;
    broken.record(0, "d.wav", 5, 0x10000000);  // past the end
    broken.entry(1, "e.wav", {'e'});
    broken.write(file("broken.wad"));

    const std::string x = file("x.wav");
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"replace", pack(), "0=" + x + ":snow\u2603.wav", "-o", file("new.wad")},
         "entry 0 (door.wav): the name cannot be written in Windows-1252 (U+2603)\n"},
        {{"replace", pack(), "0=" + x + ":" + std::string(260, 'n'), "-o", file("new.wad")},
         "entry 0 (door.wav): the name is 260 bytes; a record holds at most 259.\n"},
        {{"replace", pack(), "1=" + file("huge.wav"), "-o", file("new.wad")},
         "entry 1 (bell.wav): " + file("huge.wav") +
             " is 2147483648 bytes; an entry holds at most 2147483647.\n"},
        {{"replace", pack(), "1=" + file("fifo.wav"), "-o", file("new.wad")},
         "entry 1 (bell.wav): " + file("fifo.wav") + " is not a regular file.\n"},
        {{"replace", pack(), "1=" + file("folder.wav"), "-o", file("new.wad")},
         "entry 1 (bell.wav): " + file("folder.wav") + " is not a regular file.\n"},
        {{"replace", pack(), "1=" + file("missing.wav"), "-o", file("new.wad")},
         "entry 1 (bell.wav): " + file("missing.wav") + ": File not found.\n"},
        {{"replace", file("far.wad"), "7=" + x, "-o", file("new.wad")},
         "entry 7 (): its data would start at byte 2147483648, past the last offset a pack can "
         "point at (2147483647)\n"},
        {{"replace", pack(), "0=" + x, "-o", pack()},
         file("sounds.wad") + ": this is " + pack() + " itself; --in-place replaces it.\n"},
        {{"replace", pack(), "0=" + x, "-o", file("hard-link.wad")}, "itself; --in-place"},
        {{"replace", pack(), "0=" + x, "-o", file("link.wad")}, "itself; --in-place"},
        {{"replace", pack(), "0=" + x, "-o", file("link.wad"), "--force"}, "itself; --in-place"},
        {{"replace", pack(), "0=" + x, "-o", file("exists.wad")},
         file("exists.wad") + ": exists; --force replaces it.\n"},
        // A link exists, wherever it leads, even nowhere.
        {{"replace", pack(), "0=" + x, "-o", file("dangling.wad")},
         file("dangling.wad") + ": exists; --force replaces it.\n"},
        {{"compact", pack(), "-o", file("dangling.wad")},
         file("dangling.wad") + ": exists; --force replaces it.\n"},
        {{"build", file("dir"), "-o", file("dangling.wad"), "--like", pack()},
         file("dangling.wad") + ": exists; --force replaces it.\n"},
        {{"replace", pack(), "nothing.wav=" + x, "-o", file("new.wad")},
         "nothing.wav: no entry has this name.\n"},
        {{"replace", pack(), "0=" + x, "door.wav=" + x, "-o", file("new.wad")},
         "entry 0 (door.wav): the entry is selected more than once.\n"},
        // New names that name no file, refused as a listed name is.
        {{"replace", pack(), "0=" + x + ":", "-o", file("new.wad")},
         "entry 0 (door.wav): the name names no file.\n"},
        {{"replace", pack(), "0=" + x + ":...", "-o", file("new.wad")},
         "entry 0 (door.wav): the name names no file.\n"},
        {{"replace", pack(), "0=" + x + ":sub/", "-o", file("new.wad")},
         "entry 0 (door.wav): the name names no file.\n"},
        {{"replace", pack(), "0=" + x + ":sub\\", "--in-place"},
         "entry 0 (door.wav): the name names no file.\n"},
        {{"replace", file("link.wad"), "0=" + x, "--in-place"}, "File access denied.\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--like", pack(), "--names",
          file("names.txt")},
         "entry 0 (snow\u2603): the name cannot be written in Windows-1252 (U+2603)\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--names", file("many.txt")},
         "the list has 124 names; a pack holds 123.\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--names", file("long.txt")},
         "kesh-pack: " + file("long.txt") + ": the list is longer than 123 names can be.\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--names", file("fifo.wav")},
         "kesh-pack: " + file("fifo.wav") + ": File access denied.\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--names", file("no-list.txt")},
         "kesh-pack: " + file("no-list.txt") + ": File not found.\n"},
        {{"build", file("dir"), "-o", file("new.wad"), "--like", file("broken.wad")},
         "entry 0 (d.wav): the template's entry cannot be read (Read beyond end of file), and "
         "there is no " +
             file("dir/d.wav") + ".\n"},
        {{"build", file("dir"), "-o", pack(), "--like", pack(), "--force"},
         "itself; the template is never written over.\n"},
        {{"build", file("x.wav"), "-o", file("new.wad"), "--like", pack()},
         file("x.wav") + ": is not a folder.\n"},
    };
    const std::map<std::string, std::string> before = snapshot(folder_.path());
    for (const auto& [arguments, text] : table) {
        const ToolRun run = keshPack(arguments);
        EXPECT_EQ(run.status, 1) << arguments[2] << "\n" << run.err;
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(snapshot(folder_.path()) == before) << arguments[2];
    }
}

// A folder that fills up part way through the write, simulated by a limit on the size of the
// files the tool writes: the new file is never left behind, and a pack replaced in place stays
// the old one.
TEST_F(KeshPackWriting, AWriteThatFailsPartWayLeavesTheOldFiles) {
    ASSERT_EQ(keshPack({"extract-all", pack(), "-o", file("dir")}).status, 0);
    writeWholeFile(file("dir/bell.wav"), makeWav({.seconds = 1.0}));
    const std::string bell = file("dir/bell.wav");
    writeWholeFile(file("new.wad"), {'o', 'l', 'd'});
    const std::vector<std::vector<std::string>> commands = {
        {"replace", pack(), "1=" + bell, "-o", file("other.wad")},
        {"replace", pack(), "1=" + bell, "-o", file("new.wad"), "--force"},
        {"replace", pack(), "1=" + bell, "--in-place"},
        {"build", file("dir"), "-o", file("other.wad"), "--like", pack()},
    };
    const std::map<std::string, std::string> before = snapshot(folder_.path());
    // Failing in the middle of a write ("Disk full"), and at a write's first byte.
    const std::vector<std::pair<rlim_t, std::string>> limits = {{50000, "Disk full.\n"},
                                                                {33500, "I/O error 112.\n"}};
    for (const auto& command : commands) {
        for (const auto& [limit, text] : limits) {
            const ToolRun run = keshPack(command, {.fileSizeLimit = limit});
            EXPECT_EQ(run.status, 1) << command[0] << " " << command.back() << " " << limit;
            EXPECT_NE(run.err.find(text), std::string::npos) << limit << ": " << run.err;
            EXPECT_TRUE(snapshot(folder_.path()) == before) << command.back() << " " << limit;
        }
    }
    // Unlimited, the same commands succeed.
    EXPECT_EQ(keshPack(commands[2]).status, 0);
    EXPECT_EQ(entryFromWindowCode(pack(), 1), readWholeFile(bell));
}

// A new pack whose flush to the disk fails (a disk that reports a write error only there) is not
// written: the file at its name, the pack replaced in place included, stays the old one.
TEST_F(KeshPackWriting, AFlushThatFailsLeavesTheOldFiles) {
    ASSERT_EQ(keshPack({"extract-all", pack(), "-o", file("dir")}).status, 0);
    writeWholeFile(file("dir/bell.wav"), makeWav({.seconds = 1.0}));
    const std::string bell = file("dir/bell.wav");
    writeWholeFile(file("new.wad"), {'o', 'l', 'd'});
    const std::vector<std::vector<std::string>> commands = {
        {"replace", pack(), "1=" + bell, "-o", file("other.wad")},
        {"replace", pack(), "1=" + bell, "-o", file("new.wad"), "--force"},
        {"replace", pack(), "1=" + bell, "--in-place"},
        {"build", file("dir"), "-o", file("other.wad"), "--like", pack()},
    };
    const std::map<std::string, std::string> before = snapshot(folder_.path());
    for (const auto& command : commands) {
        const ToolRun run =
            keshPack(command, {.fileSizeLimit = std::nullopt, .failingCall = SYS_fdatasync});
        if (run.status == kCannotFailACall)
            GTEST_SKIP() << "this system cannot make a system call fail";
        EXPECT_EQ(run.status, 1) << command[0] << " " << command.back();
        EXPECT_NE(run.err.find("I/O error 1117"), std::string::npos) << run.err;
        EXPECT_TRUE(snapshot(folder_.path()) == before) << command[0] << " " << command.back();
    }
}

// After the rename, the folder is flushed to the disk too, or a crash could bring the old name
// back: a flush of the folder that fails fails the run, though the new pack has its name.
TEST_F(KeshPackWriting, AFolderFlushThatFailsFailsTheWrite) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    const std::vector<std::vector<std::string>> commands = {
        {"replace", pack(), "1=" + file("x.wav"), "-o", file("new.wad")},
        {"replace", pack(), "1=" + file("x.wav"), "--in-place"},
        {"compact", pack(), "-o", file("compact.wad")},
        {"build", folder_.path().string() + "/none", "-o", file("built.wad"), "--like", pack()},
    };
    fs::create_directory(file("none"));
    for (const auto& command : commands) {
        const ToolRun run =
            keshPack(command, {.fileSizeLimit = std::nullopt, .failingCall = SYS_fsync});
        if (run.status == kCannotFailACall)
            GTEST_SKIP() << "this system cannot make a system call fail";
        EXPECT_EQ(run.status, 1) << command[0] << " " << command.back();
        EXPECT_NE(run.err.find("I/O error 1117"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << command[0];
    }
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 1), readWholeFile(file("x.wav")));
}

TEST_F(KeshPackWriting, BuildTakesItsNamesFromAList) {
    fs::create_directory(file("dir"));
    writeWholeFile(file("dir/one.wav"), makeWav({.seconds = 0.1}));
    writeWholeFile(file("dir/caf\u00E9.wav"), makeWav({.seconds = 0.2}));
    // Saved by a Windows editor: a byte order mark in front, and CR LF line ends.
    const std::string list = "\xEF\xBB\xBFone.wav\r\n\nsub\\caf\u00E9.wav\n";
    writeWholeFile(file("names.txt"), {list.begin(), list.end()});
    for (const bool fromStandardInput : {false, true}) {
        const std::string target = file(fromStandardInput ? "b.wad" : "a.wad");
        const ToolRun run =
            keshPack({"build", file("dir"), "-o", target, "--names",
                      fromStandardInput ? "-" : file("names.txt")},
                     {.fileSizeLimit = std::nullopt,
                      .input = fromStandardInput ? file("names.txt") : "/dev/null"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(target + ": 2 records changed"), std::string::npos) << run.out;
        AudioPack built;
        const PackNames names = built.open(target);
        EXPECT_EQ(names[0], "one.wav");
        EXPECT_EQ(names[1], "");
        EXPECT_EQ(names[2], "sub\\caf\u00E9.wav");
        EXPECT_EQ(built.record(3).length, 0u);
        EXPECT_EQ(entryFromWindowCode(target, 2), readWholeFile(file("dir/caf\u00E9.wav")));
        // Nothing in front of the directory without a template.
        const std::vector<char> bytes = readWholeFile(target);
        EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 536), std::vector<char>(536, 0));
    }
}

// A list may name every record, the last on a line of its own or at the list's very end.
// A pack named through a link is the pack the link names, read once and still there at the end:
// not a source another program changed meanwhile.
TEST_F(KeshPackWriting, APackNamedThroughALinkIsThePackItNames) {
    fs::create_symlink(pack(), file("link.wad"));
    fs::create_directory(file("dir"));
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    const std::vector<std::vector<std::string>> commands = {
        {"replace", file("link.wad"), "4=" + file("x.wav"), "-o", file("new.wad")},
        {"build", file("dir"), "-o", file("new.wad"), "--like", file("link.wad")},
    };
    for (const auto& command : commands) {
        fs::remove(file("new.wad"));
        const ToolRun run = keshPack(command);
        EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << command[0];
        EXPECT_TRUE(fs::exists(file("new.wad"))) << command[0];
    }
    EXPECT_EQ(entryFromWindowCode(file("new.wad"), 4), builder_.entryData(4));
}

TEST_F(KeshPackWriting, AListOfAsManyNamesAsThePackHasRecordsIsTaken) {
    fs::create_directory(file("dir"));
    writeWholeFile(file("dir/last.wav"), makeWav({.seconds = 0.1}));
    for (const std::string end : {"\n", ""}) {
        const std::string list = std::string(122, '\n') + "last.wav" + end;
        writeWholeFile(file("names.txt"), {list.begin(), list.end()});
        fs::remove(file("new.wad"));
        const ToolRun run =
            keshPack({"build", file("dir"), "-o", file("new.wad"), "--names", file("names.txt")});
        ASSERT_EQ(run.status, 0) << run.err;
        AudioPack built;
        EXPECT_EQ(built.open(file("new.wad"))[122], "last.wav");
        EXPECT_EQ(entryFromWindowCode(file("new.wad"), 122), readWholeFile(file("dir/last.wav")));
    }
}

TEST_F(KeshPackWriting, DiffComparesHeadersNamesLengthsAndBytes) {
    ToolRun run = keshPack({"diff", pack(), pack()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0 records differ\n");

    PackBuilder changed = builder_;
    changed.poke(100, {'!'});
    changed.record(0, std::string("door.wav\0tail", 13), 0,
                   0);  // the same name: what follows its zero is not
    std::vector<char> bell = builder_.entryData(1);
    bell[50] ^= 1;
    changed.entry(1, "bell.wav", bell);
    changed.record(2, "renamed.wav", static_cast<std::uint32_t>(builder_.entryData(2).size()), 0);
    changed.record(3, "a=b.wav", static_cast<std::uint32_t>(builder_.entryData(3).size()),
                   0x7FFFFFF0);  // no longer to be had
    changed.write(file("changed.wad"));
    run = keshPack({"diff", pack(), file("changed.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "the 536 bytes in front of the directory differ\n"
              "entry 0 (door.wav): length " +
                  std::to_string(builder_.entryData(0).size()) +
                  " -> 0\n"
                  "entry 1 (bell.wav): bytes differ\n"
                  "entry 2 (renamed.wav): name sounds\\caf\u00E9.wav -> renamed.wav, bytes differ\n"
                  "entry 3 (a=b.wav): the entry cannot be read in " +
                  file("changed.wad") + "\n4 records differ\n");
}

// Each difference on its own: a name alone, the header alone.
TEST_F(KeshPackWriting, DiffTellsANameOrTheHeaderAloneApart) {
    PackBuilder renamed = builder_;
    const std::vector<char>& bytes = builder_.bytes();
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i)
        offset = offset << 8 | static_cast<unsigned char>(bytes[536 + 268 * 2 + 264 + i]);
    renamed.record(2, "renamed.wav", static_cast<std::uint32_t>(builder_.entryData(2).size()),
                   offset);
    renamed.write(file("renamed.wad"));
    ToolRun run = keshPack({"diff", pack(), file("renamed.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "entry 2 (renamed.wav): name sounds\\caf\u00E9.wav -> renamed.wav\n"
              "1 record differs\n");

    PackBuilder header = builder_;
    header.poke(535, {'?'});
    header.write(file("header.wad"));
    run = keshPack({"diff", pack(), file("header.wad")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "the 536 bytes in front of the directory differ\n0 records differ\n");

    // A new name for the same bytes, with a colon in it: only the name changes.
    writeWholeFile(file("same.wav"), builder_.entryData(0));
    run = keshPack(
        {"replace", pack(), "0=" + file("same.wav") + ":door:open.wav", "-o", file("colon.wad")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "entry 0 (door:open.wav): name door.wav -> door:open.wav\n" +
                           file("colon.wad") + ": 1 record changed\n");
}

// Waits until process `pid` is in a write to its descriptor `fd`, as /proc/PID/syscall shows
// it; whether it was seen there.
bool seenWriting(pid_t pid, int fd) {
    const std::string call = std::to_string(SYS_write) + " 0x" + std::to_string(fd) + " ";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
        std::string line;
        if (!std::getline(syscall, line)) return false;
        if (line.starts_with(call)) return true;
        std::this_thread::yield();
    }
    return false;
}

// Output lost part way (a standard output that would not wait, full at the time) fails the run,
// also when its last bytes get through. The tool writes over 4 KiB of names, which its full
// standard output refuses, then waits in the write of its message about the bad record until
// the test reads; by then its standard output has room again.
TEST_F(KeshPackWriting, OutputLostPartWayFailsTheRunThoughItsEndIsWritten) {
    if (!fs::exists("/proc/self/syscall")) GTEST_SKIP() << "no /proc to see the tool wait";
    PackBuilder many;
    for (int i = 0; i < 30; ++i)
        many.entry(i, std::to_string(i) + std::string(200, 'n') + ".wav", patternBytes(10, i));
    const auto size = static_cast<std::uint32_t>(many.bytes().size());
    many.record(40, "past-end.wav", 100, size - 10);
    many.write(file("many.wad"));
    bool waited = false;
    const ToolRun run =
        keshPack({"extract-all", file("many.wad"), "-o", file("out")},
                 {.fileSizeLimit = std::nullopt,
                  .whileRunning = [&](pid_t tool) { waited = seenWriting(tool, 2); },
                  .errorsWait = true,
                  .outputFull = true});
    ASSERT_TRUE(waited) << "the tool was never seen writing its message";
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("30 extracted, 1 failed\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "kesh-pack: entry 40 (past-end.wav): Read beyond end of file.\n"
              "kesh-pack: standard output: not all of the output was written.\n");
}

TEST_F(KeshPackWriting, UsageErrorsHaveTheirStatus) {
    const std::vector<std::vector<std::string>> table = {
        {"replace", pack(), "0=x.wav"},
        {"replace", pack(), "0=x.wav", "-o", file("n.wad"), "--in-place"},
        {"replace", pack(), "0", "-o", file("n.wad")},
        {"replace", pack(), "0=", "-o", file("n.wad")},
        {"replace", pack(), "0=:new.wav", "-o", file("n.wad")},
        {"replace", pack(), "=x.wav", "-o", file("n.wad")},
        {"replace", pack(), "123=x.wav", "-o", file("n.wad")},
        {"replace", pack(), "0001=x.wav", "-o", file("n.wad")},
        {"replace", pack(), "99999999999=x.wav", "-o", file("n.wad")},
        {"replace", pack(), "-o", file("n.wad")},
        {"build", file("dir"), "-o", file("n.wad")},
        {"build", file("dir"), "--like", pack()},
        {"diff", pack()},
    };
    for (const auto& arguments : table) {
        EXPECT_EQ(keshPack(arguments).status, 2) << arguments.back();
        EXPECT_FALSE(fs::exists(file("n.wad")));
    }
}

// The lock a writer of the pack holds while it runs: an exclusive flock on a descriptor of its
// own.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() { ::close(fd_); }
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

// Two writers of one pack at once: while one holds the pack, the other is refused at once and
// changes nothing; once it is done, the same command goes through.
TEST_F(KeshPackWriting, ASecondInPlaceWriterIsRefusedAtOnce) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    const std::vector<std::string> command = {"replace", pack(), "4=" + file("x.wav"),
                                              "--in-place"};
    {
        const HeldLock writer(pack());
        ASSERT_TRUE(writer.locked());
        const std::map<std::string, std::string> before = snapshot(folder_.path());
        const ToolRun refused = keshPack(command);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "kesh-pack: " + pack() +
                                   ": another program is writing it now; nothing was changed.\n");
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(snapshot(folder_.path()) == before);
    }
    const ToolRun run = keshPack(command);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entryFromWindowCode(pack(), 4), readWholeFile(file("x.wav")));
    EXPECT_NE(run.out.find(pack() + ": 1 record changed\n"), std::string::npos) << run.out;
    // A writer that writes somewhere else does not lock the pack it reads.
    const HeldLock writer(pack());
    EXPECT_EQ(keshPack({"replace", pack(), "0=" + file("x.wav"), "-o", file("new.wad")}).status, 0);
}

// Whether process `pid` holds a flock on the file whose inode is `inode`, as /proc/locks lists
// it ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF").
bool holdsFlock(pid_t pid, ino_t inode) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, device;
        long holder = 0;
        words >> number >> kind >> advisory >> mode >> holder >> device;
        if (kind == "FLOCK" && holder == pid &&
            device.substr(device.rfind(':') + 1) == std::to_string(inode))
            return true;
    }
    return false;
}

// The state letter of process `pid` in /proc (R, S, T, Z, ...), or 0 when it is gone.
char processState(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(status, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// Whether process `pid` has ended (and waits to be reaped).
bool ended(pid_t pid) {
    const char state = processState(pid);
    return state == '\0' || state == 'Z';
}

// Waits until process `pid`, sent SIGSTOP, has stopped: the signal takes effect only as it next
// runs. Whether it has, rather than ended.
bool hasStopped(pid_t pid) {
    for (;;) {
        const char state = processState(pid);
        if (state == 'T' || state == 't') return true;
        if (state == '\0' || state == 'Z' || state == 'X') return false;
        std::this_thread::yield();
    }
}

// Whether process `pid` has a file of `folder` open other than `known` ones: the new file it
// writes, named or not.
bool writesNewFile(pid_t pid, const fs::path& folder, const std::vector<std::string>& known) {
    std::error_code error;
    const std::string inside = fs::canonical(folder, error).string() + "/";
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!target.starts_with(inside)) continue;
        if (std::none_of(known.begin(), known.end(), [&](const std::string& path) {
                return fs::canonical(path, error).string() == target;
            }))
            return true;
    }
    return false;
}

// Two in-place replaces of one pack, the first stopped while it writes its new pack, before its
// rename: it still holds its lock, the second is refused at once, and the first, let go on,
// completes its change.
TEST_F(KeshPackWriting, OfTwoInPlaceReplacesOneIsRefusedAndTheOtherCompletes) {
    if (!fs::exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the first one's lock";
    // Large enough that the first run holds its lock for a while, to be caught holding it.
    std::vector<char> big = makeWav({.seconds = 0.1});
    big.resize(32u << 20, 'b');
    writeWholeFile(file("big.wav"), big);
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.2}));
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat packFile {};
        ASSERT_EQ(::stat(pack().c_str(), &packFile), 0);
        bool caught = false;
        ToolRun second;
        const auto runTheSecondMeanwhile = [&](pid_t first) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!writesNewFile(first, folder_.path(), {pack(), file("big.wav")}) &&
                   !ended(first) && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (::kill(first, SIGSTOP) != 0) return;
            struct stat now {};
            // Caught before its rename, with its lock.
            caught = hasStopped(first) && holdsFlock(first, packFile.st_ino) &&
                     ::stat(pack().c_str(), &now) == 0 && now.st_ino == packFile.st_ino;
            if (caught) second = keshPack({"replace", pack(), "1=" + file("x.wav"), "--in-place"});
            ::kill(first, SIGCONT);
        };
        const ToolRun first =
            keshPack({"replace", pack(), "0=" + file("big.wav"), "--in-place"},
                     {.fileSizeLimit = std::nullopt, .whileRunning = runTheSecondMeanwhile});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(entryFromWindowCode(pack(), 0), big);
        if (!caught) {
            // The first ran to its end before it could be stopped: start again.
            builder_.write(pack());
            continue;
        }
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, "kesh-pack: " + pack() +
                                  ": another program is writing it now; nothing was changed.\n");
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(first.out,
                  "entry 0 (door.wav): length " + std::to_string(builder_.entryData(0).size()) +
                      " -> " + std::to_string(big.size()) + "\n" + pack() + ": 1 record changed\n");
        EXPECT_EQ(entryFromWindowCode(pack(), 1), builder_.entryData(1));
        return;
    }
    // Each run writes 32 MiB under its lock: never seeing the lock then is no race.
    ADD_FAILURE() << "the first replace was never seen holding a lock on the pack as it wrote";
}

// A program that takes no lock changes the pack while an in-place replace writes its new one: the
// run fails before its rename, and the pack stays as that program left it. The replace is
// stopped while it still has its new file open, before it looks at the pack again.
TEST_F(KeshPackWriting, AnInPlaceReplaceOfAPackChangedMeanwhileIsNotWritten) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the tool's open files";
    // Large enough that the run writes for a while, to be caught writing.
    std::vector<char> big = makeWav({.seconds = 0.1});
    big.resize(32u << 20, 'b');
    writeWholeFile(file("big.wav"), big);
    // Each change only expects, never asserts: the tool is stopped meanwhile.
    // Sets the pack's time of last write to `to`.
    const auto setTime = [this](const timespec& to) {
        const timespec times[2] = {{0, UTIME_OMIT}, to};
        EXPECT_EQ(::utimensat(AT_FDCWD, pack().c_str(), times, 0), 0);
    };
    const auto append = [this] { std::ofstream(pack(), std::ios::binary | std::ios::app) << 'z'; };
    struct Row {
        const char* what;
        std::function<void(const timespec&)> change;
    };
    const std::vector<Row> rows = {
        {"only its time of last write moved",
         [&](const timespec& was) {
             setTime({was.tv_sec + 1, was.tv_nsec});
         }},
        {"only its time of last write moved by a nanosecond",
         [&](const timespec& was) {
             setTime(was.tv_nsec == 0 ? timespec{was.tv_sec - 1, 999999999}
                                      : timespec{was.tv_sec, was.tv_nsec - 1});
         }},
        {"a byte of its header written over, its size the same",
         [&](const timespec& was) {
             const int fd = ::open(pack().c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(::pwrite(fd, "z", 1, 3), 1);
             ::close(fd);
             // A coarse clock could leave the time as it was.
             setTime({was.tv_sec + 1, was.tv_nsec});
         }},
        {"a byte added at its end", [&](const timespec&) { append(); }},
        {"a byte added at its end, its time set back",
         [&](const timespec& was) {
             append();
             setTime(was);
         }},
        {"another file renamed over it",
         [&](const timespec&) {
             PackBuilder other;
             other.entry(0, "other.wav", makeWav({.seconds = 0.1}));
             other.write(file("other.wad"));
             fs::rename(file("other.wad"), pack());
         }},
    };
    for (const Row& row : rows) {
        bool caught = false;
        bool fine = true;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            builder_.write(pack());
            std::map<std::string, std::string> changed;
            const auto changeThePackMeanwhile = [&](pid_t tool) {
                const auto writing = [&] {
                    return writesNewFile(tool, folder_.path(), {pack(), file("big.wav")});
                };
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!writing() && !ended(tool) && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                if (::kill(tool, SIGSTOP) != 0) return;
                // Stopped with its new file open: it has not looked at the pack again yet.
                caught = hasStopped(tool) && writing();
                struct stat before {
                }, after{};
                if (caught && ::stat(pack().c_str(), &before) == 0) {
                    row.change(before.st_mtim);
                    changed = snapshot(folder_.path());
                    // A file system that keeps whole seconds only cannot show the change.
                    fine = ::stat(pack().c_str(), &after) == 0 &&
                           (after.st_ino != before.st_ino || after.st_size != before.st_size ||
                            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                            after.st_mtim.tv_sec != before.st_mtim.tv_sec);
                }
                ::kill(tool, SIGCONT);
            };
            const ToolRun run =
                keshPack({"replace", pack(), "0=" + file("big.wav"), "--in-place"},
                         {.fileSizeLimit = std::nullopt, .whileRunning = changeThePackMeanwhile});
            if (!caught || !fine) continue;
            EXPECT_EQ(run.status, 1) << row.what;
            EXPECT_EQ(run.err, "kesh-pack: " + pack() +
                                   ": changed since it was read; nothing was written.\n")
                << row.what;
            EXPECT_EQ(run.out, "") << row.what;
            EXPECT_TRUE(snapshot(folder_.path()) == changed) << row.what;
        }
        // Each run writes 32 MiB: never seeing it write then is no race.
        EXPECT_TRUE(caught) << row.what << ": the replace was never seen writing its new pack";
    }
}

// A file that appears at NEWPACK after the tool looked, while it writes its new pack: it is kept,
// and the refusal reads as the one of a NEWPACK that was there from the start.
TEST_F(KeshPackWriting, ANewPackThatAppearsMeanwhileIsKeptAndNamed) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the tool's open files";
    // Large enough that the run writes for a while, to be caught writing.
    std::vector<char> big = makeWav({.seconds = 0.1});
    big.resize(32u << 20, 'b');
    writeWholeFile(file("big.wav"), big);
    const std::vector<char> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool caught = false;
        const auto putAFileThereMeanwhile = [&](pid_t tool) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!writesNewFile(tool, folder_.path(), {pack(), file("big.wav")}) &&
                   !ended(tool) && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (::kill(tool, SIGSTOP) != 0) return;
            caught = hasStopped(tool) && !fs::exists(file("new.wad"));
            if (caught) writeWholeFile(file("new.wad"), theirs);
            ::kill(tool, SIGCONT);
        };
        const ToolRun run =
            keshPack({"replace", pack(), "0=" + file("big.wav"), "-o", file("new.wad")},
                     {.fileSizeLimit = std::nullopt, .whileRunning = putAFileThereMeanwhile});
        if (!caught) {
            // The run ended before it could be stopped: start again.
            fs::remove(file("new.wad"));
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kesh-pack: " + file("new.wad") + ": exists; --force replaces it.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readWholeFile(file("new.wad")), theirs);
        return;
    }
    ADD_FAILURE() << "the replace was never seen writing its new pack";
}

// Whether process `pid` has the file at `path` open.
bool holdsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error))
        if (fs::read_symlink(entry.path(), error) == fs::canonical(path, error)) return true;
    return false;
}

// A template another program puts a new file under while the build runs: the pack made from
// the old one is never committed. The build waits for its list of names on standard input,
// which the test gives only once it has replaced the template.
TEST_F(KeshPackWriting, APackMadeFromAFileReplacedMeanwhileIsNotWritten) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the tool's open files";
    fs::create_directory(file("dir"));
    PackBuilder other;
    other.entry(0, "other.wav", makeWav({.seconds = 0.1}));
    other.write(file("other.wad"));
    int list[2];
    ASSERT_EQ(::pipe2(list, O_CLOEXEC), 0);
    std::map<std::string, std::string> before;
    const auto replaceTemplateMeanwhile = [&](pid_t tool) {
        for (int i = 0; i < 1000 && !holdsOpen(tool, pack()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(file("other.wad"), pack());
        before = snapshot(folder_.path());
        const std::string names = "door.wav\n";
        EXPECT_EQ(::write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
        ::close(list[1]);
    };
    const ToolRun run =
        keshPack({"build", file("dir"), "-o", file("new.wad"), "--like", pack(), "--names", "-"},
                 {.fileSizeLimit = std::nullopt,
                  .inputDescriptor = list[0],
                  .whileRunning = replaceTemplateMeanwhile});
    ::close(list[0]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "kesh-pack: " + pack() + ": changed since it was read; nothing was written.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(snapshot(folder_.path()) == before);
    EXPECT_FALSE(fs::exists(file("new.wad")));
}

// extract saves nothing from a pack another program has put a new file under since it was
// opened. The tool's first message (about an empty record) waits until the test has done so.
TEST_F(KeshPackWriting, ExtractSavesNothingFromAPackReplacedMeanwhile) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the tool's open files";
    PackBuilder other;
    other.entry(0, "other.wav", makeWav({.seconds = 0.1}));
    other.write(file("other.wad"));
    const auto replacePackMeanwhile = [&](pid_t tool) {
        for (int i = 0; i < 1000 && !holdsOpen(tool, pack()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(file("other.wad"), pack());
    };
    const ToolRun run = keshPack(
        {"extract", pack(), "50", "0", "bell.wav", "-o", file("out")},
        {.fileSizeLimit = std::nullopt, .whileRunning = replacePackMeanwhile, .errorsWait = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "kesh-pack: entry 50 (): the record has no data.\n"
              "kesh-pack: entry 0 (door.wav): " +
                  pack() +
                  " changed since it was read; nothing was written.\n"
                  "kesh-pack: entry 1 (bell.wav): " +
                  pack() + " changed since it was read; nothing was written.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(file("out")));
}

// build reads only the folder's own files: a link there, wherever it points (a private file
// outside, nowhere, a folder), is refused as a FIFO is, and nothing is written.
TEST_F(KeshPackWriting, BuildRefusesLinksInItsFolder) {
    fs::create_directory(file("dir"));
    fs::create_directory(file("home"));
    writeWholeFile(file("home/id_ed25519"), {'s', 'e', 'c', 'r', 'e', 't'});
    fs::create_symlink(file("home/id_ed25519"), file("dir/door.wav"));
    fs::create_symlink(file("nowhere"), file("dir/bell.wav"));
    fs::create_symlink(file("home"), file("dir/wind.wav"));
    writeWholeFile(file("names.txt"), {'d', 'o', 'o', 'r', '.', 'w', 'a', 'v', '\n'});
    const std::vector<std::vector<std::string>> commands = {
        {"build", file("dir"), "-o", file("new.wad"), "--like", pack()},
        {"build", file("dir"), "-o", file("new.wad"), "--names", file("names.txt")},
    };
    const std::map<std::string, std::string> before = snapshot(folder_.path());
    for (const auto& command : commands) {
        const ToolRun run = keshPack(command);
        EXPECT_EQ(run.status, 1) << command.back();
        EXPECT_NE(run.err.find("kesh-pack: entry 0 (door.wav): " + file("dir/door.wav") +
                               " is a link.\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(snapshot(folder_.path()) == before) << command.back();
    }
    // With the template, every link is named, each by its entry.
    const ToolRun run = keshPack(commands[0]);
    EXPECT_EQ(run.err, "kesh-pack: entry 0 (door.wav): " + file("dir/door.wav") +
                           " is a link.\nkesh-pack: entry 1 (bell.wav): " + file("dir/bell.wav") +
                           " is a link.\nkesh-pack: entry 4 (wind.wav): " + file("dir/wind.wav") +
                           " is a link.\n");
}

// A refusal names every entry in the way, not only the first.
TEST_F(KeshPackWriting, ARefusalNamesEveryEntryInTheWay) {
    writeWholeFile(file("x.wav"), makeWav({.seconds = 0.1}));
    ASSERT_EQ(::mkfifo(file("fifo.wav").c_str(), 0600), 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"replace", pack(), "0=" + file("missing.wav"), "1=" + file("x.wav"),
          "4=" + file("fifo.wav"), "-o", file("new.wad")},
         "kesh-pack: entry 0 (door.wav): " + file("missing.wav") +
             ": File not found.\nkesh-pack: entry 4 (wind.wav): " + file("fifo.wav") +
             " is not a regular file.\n"},
        {{"replace", pack(), "1=" + file("x.wav") + ":", "3=" + file("x.wav") + ":..", "-o",
          file("new.wad")},
         "kesh-pack: entry 1 (bell.wav): the name names no file.\nkesh-pack: entry 3 (a=b.wav): "
         "the name names no file.\n"},
    };
    const std::map<std::string, std::string> before = snapshot(folder_.path());
    for (const auto& [arguments, err] : table) {
        const ToolRun run = keshPack(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        EXPECT_TRUE(snapshot(folder_.path()) == before);
    }
}

// Which of the two packs cannot read an entry, both ways round.
TEST_F(KeshPackWriting, DiffSaysWhichPackCannotReadAnEntry) {
    PackBuilder unreadable = builder_;
    unreadable.record(3, "a=b.wav", static_cast<std::uint32_t>(builder_.entryData(3).size()),
                      0x7FFFFFF0);
    unreadable.write(file("unreadable.wad"));
    const std::vector<std::pair<std::string, std::string>> table = {
        {file("unreadable.wad"), pack()},
        {pack(), file("unreadable.wad")},
    };
    for (const auto& [older, newer] : table) {
        const ToolRun run = keshPack({"diff", older, newer});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "entry 3 (a=b.wav): the entry cannot be read in " +
                               file("unreadable.wad") + "\n1 record differs\n");
    }
}

}  // namespace

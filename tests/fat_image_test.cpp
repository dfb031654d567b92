// Replacing files on a real FAT file system: an image made in the test's folder, mounted there
// through FUSE (fusefat), where every file shows execute bits and there are no unnamed files,
// no links and no rename that refuses to replace. Skipped where the machine allows no FUSE
// mount.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/replacing_file.h"
#include "platform/files/runtime_errors.h"
#include "tests/support/error_code_of.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs a shell command with its output into `log`; true when it exited 0.
bool run(const std::string& command, const std::string& log) {
    return std::system((command + " >>" + shellQuoted(log) + " 2>&1").c_str()) == 0;
}

bool onPath(const std::string& program) {
    return std::system(
               ("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + program + " >/dev/null").c_str()) ==
           0;
}

// A FAT image in `folder`, mounted at its "mnt"; unmounted when this goes, whatever happened.
class FatMount {
public:
    explicit FatMount(const TempFolder& folder)
        : image_(folder.file("fat.img")),
          mountPoint_(folder.file("mnt")),
          log_(folder.file("fuse.log")) {}

    ~FatMount() {
        if (mounted_ && !run("fusermount -u " + shellQuoted(mountPoint_), log_))
            run("fusermount -u -z " + shellQuoted(mountPoint_), log_);
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    // Why it cannot be mounted here, or nothing once it is.
    std::optional<std::string> mount() {
        for (const char* tool : {"fusefat", "mkfs.vfat", "fusermount"})
            if (!onPath(tool)) return std::string(tool) + " is not installed";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no FUSE device to use";
        fs::create_directory(mountPoint_);
        writeWholeFile(image_, {});
        fs::resize_file(image_, 4 << 20);
        if (!run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.vfat " + shellQuoted(image_), log_))
            return "mkfs.vfat failed";
        // fusefat puts itself in the background once the volume is mounted.
        if (!run("fusefat -o rw+ " + shellQuoted(image_) + " " + shellQuoted(mountPoint_), log_))
            return "this machine allows no FUSE mount";
        mounted_ = true;
        struct stat inside {};
        struct stat beside {};
        if (::stat(mountPoint_.c_str(), &inside) != 0 || ::stat(image_.c_str(), &beside) != 0 ||
            inside.st_dev == beside.st_dev)
            return "the FAT image did not mount";
        return std::nullopt;
    }

    std::string file(const std::string& name) const { return mountPoint_ + "/" + name; }
    const std::string& path() const { return mountPoint_; }

private:
    std::string image_;
    std::string mountPoint_;
    std::string log_;
    bool mounted_ = false;
};

void replace(const std::string& path, const std::vector<char>& bytes,
             ReplacingFile::Options options = {}) {
    ReplacingFile file(path, options);
    file.writeExact(bytes.data(), bytes.size());
    file.commit();
}

std::vector<char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class FatImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> why = fat_.mount()) GTEST_SKIP() << *why;
    }

    TempFolder folder_;
    // Declared after the folder, so that it is unmounted before the folder is removed.
    FatMount fat_{folder_};
};

// Every later preview and every save over an earlier one failed here while an execute bit
// alone made a program.
TEST_F(FatImageTest, SoundsThereAreReplacedAgainAndAgain) {
    const std::string target = fat_.file("tempo.wav");
    for (const bool durable : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            const std::vector<char> bytes(3000 + round, static_cast<char>('a' + round));
            ReplacingFile::Options options;
            options.durable = durable;
            replace(target, bytes, options);
            EXPECT_EQ(readWholeFile(target), bytes) << round;
            struct stat info {};
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            // What makes it a test of FAT: the file shows execute bits it was never given.
            EXPECT_NE(info.st_mode & 0111, 0u);
        }
    }
    EXPECT_EQ(folderSnapshot(fat_.path()).size(), 1u);
}

TEST_F(FatImageTest, ProgramsThereAreStillRefused) {
    const std::vector<std::pair<std::string, std::vector<char>>> rows = {
        {"script", bytesOf("#!/bin/sh\nexit 0\n")},
        {"program", bytesOf(std::string("\x7f"
                                        "ELF\x02\x01\x01",
                                        7))},
    };
    for (const auto& [name, bytes] : rows) {
        const std::string target = fat_.file(name);
        writeWholeFile(target, bytes);
        EXPECT_EQ(codeOf([&] { replace(target, bytesOf("new")); }), 5) << name;
        EXPECT_EQ(readWholeFile(target), bytes) << name;
    }
    EXPECT_EQ(folderSnapshot(fat_.path()).size(), rows.size());
}

// kesh-pack without --force: a free name is taken, an existing one is refused and kept, also
// one that appears while the new file is written.
TEST_F(FatImageTest, WithoutReplacingAFreeNameIsTakenAndAnExistingOneKept) {
    ReplacingFile::Options keep;
    keep.replaceExisting = false;
    keep.durable = true;
    const std::string target = fat_.file("new.wad");
    replace(target, bytesOf("first"), keep);
    EXPECT_EQ(readWholeFile(target), bytesOf("first"));
    EXPECT_EQ(codeOf([&] { replace(target, bytesOf("second"), keep); }), 80);
    EXPECT_EQ(readWholeFile(target), bytesOf("first"));

    const std::string late = fat_.file("late.wad");
    {
        ReplacingFile file(late, keep);
        file.writeExact("mine", 4);
        writeWholeFile(late, bytesOf("theirs"));
        EXPECT_EQ(codeOf([&] { file.commit(); }), 80);
    }
    EXPECT_EQ(readWholeFile(late), bytesOf("theirs"));
    EXPECT_EQ(folderSnapshot(fat_.path()).size(), 2u);
}

TEST_F(FatImageTest, OldLeftoversThereAreRemovedByTheNextWrite) {
    const std::string old = fat_.file(".kesh-0ldone.tmp");
    const std::string fresh = fat_.file(".kesh-n3wone.tmp");
    writeWholeFile(old, {'o'});
    writeWholeFile(fresh, {'n'});
    const timespec times[2] = {{0, UTIME_NOW}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    replace(fat_.file("tempo.wav"), bytesOf("sound"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace

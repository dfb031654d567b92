// The staging folder, where a run keeps the files it holds until it has done with them: files
// with no name, which go with their descriptors whatever happens to the folder, and a folder
// that goes with the run or, left by a killed one, with a later write beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/checked_file.h"
#include "platform/files/leftover_sweep.h"
#include "platform/files/staging_folder.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

class StagingFolderTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(program()); }

    std::string program() const { return folder_.withSeparator() + "program/"; }

    // The names in the program folder.
    std::vector<std::string> programNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static void writeBytes(CheckedFile& file, const std::string& bytes) {
        file.writeExact(bytes.data(), bytes.size());
    }
    static std::string readBytes(const CheckedFile& file, std::size_t count) {
        std::string bytes(count, '\0');
        bytes.resize(file.readAt(0, bytes.data(), count));
        return bytes;
    }
    // Makes `path` look untouched for two minutes.
    static void age(const std::string& path) {
        timespec times[2] = {{0, UTIME_NOW}, {std::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    TempFolder folder_;
};

TEST_F(StagingFolderTest, ItsFilesHaveNoNameAndItGoesWithThem) {
    std::optional<StagingFolder> staging(std::in_place, program());
    ASSERT_EQ(programNames().size(), 1u);
    const std::string name = programNames().front();
    EXPECT_TRUE(isStagingFolderName(name)) << name;
    EXPECT_EQ(staging->path(), program() + name + "/");
    const fs::file_status status = fs::symlink_status(program() + name);
    EXPECT_EQ(status.type(), fs::file_type::directory);
    // For the user alone: others see nothing of a pack's changes.
    EXPECT_EQ(status.permissions(), fs::perms::owner_all);

    CheckedFile first = staging->newFile();
    CheckedFile second = staging->newFile();
    writeBytes(first, "first sound");
    writeBytes(second, "second");
    EXPECT_EQ(readBytes(first, 100), "first sound");
    EXPECT_EQ(readBytes(second, 100), "second");
    EXPECT_TRUE(fs::is_empty(staging->path()));
    first.close();
    second.close();
    staging.reset();
    EXPECT_TRUE(programNames().empty());
}

// A second binding of a staged file reads it on its own, and keeps it after the first is closed.
TEST_F(StagingFolderTest, ADuplicateOutlivesTheFileItWasMadeFrom) {
    StagingFolder staging(program());
    CheckedFile file = staging.newFile();
    writeBytes(file, "what the pack will hold");
    const CheckedFile copy = file.duplicate();
    EXPECT_EQ(copy.identity(), file.identity());
    EXPECT_EQ(copy.position(), 0);
    file.close();
    EXPECT_EQ(readBytes(copy, 100), "what the pack will hold");
    EXPECT_THROW(file.duplicate(), std::exception);
}

// A run that stands idle is no killed one: its folder taken for a leftover and swept, its files
// are still read through their descriptors, and its next file makes the folder again.
TEST_F(StagingFolderTest, FilesOutliveTheirFolderBeingSwept) {
    StagingFolder staging(program());
    CheckedFile file = staging.newFile();
    writeBytes(file, "kept");
    age(staging.path().substr(0, staging.path().size() - 1));
    removeAbandonedFiles(program(), 60);
    EXPECT_TRUE(programNames().empty());
    EXPECT_EQ(readBytes(file, 10), "kept");
    CheckedFile next = staging.newFile();
    writeBytes(next, "next");
    EXPECT_EQ(readBytes(next, 10), "next");
    EXPECT_EQ(programNames().size(), 1u);
}

// A run killed while it holds staged files leaves no file behind, only the empty folder, which
// a later sweep of the program folder removes once it is a minute old.
TEST_F(StagingFolderTest, AKilledRunLeavesOnlyTheEmptyFolder) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        StagingFolder staging(program());
        CheckedFile file = staging.newFile();
        const std::string bytes(1 << 20, 's');
        file.writeExact(bytes.data(), bytes.size());
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(programNames().size(), 1u);
    const std::string left = program() + programNames().front();
    EXPECT_TRUE(fs::is_empty(left));
    // A young one may be a run's at work.
    removeAbandonedFiles(program(), 60);
    EXPECT_EQ(programNames().size(), 1u);
    age(left);
    removeAbandonedFiles(program(), 60);
    EXPECT_TRUE(programNames().empty());
}

}  // namespace

#include "platform/forms/portable_plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QtPlugin>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace kesh {

namespace {

// The folder's own layout (packaging/qt.conf names the same).
constexpr const char* kPluginFolder = "lib/plugins";

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Each plugin file of `folder`'s kind folders (platforms/, ...), as the loader's file names.
template <typename Each>
void forEachPlugin(const std::string& folder, Each each) {
    const std::unique_ptr<DIR, int (*)(DIR*)> kinds(::opendir(folder.c_str()), ::closedir);
    if (!kinds) return;
    while (const dirent* kind = ::readdir(kinds.get())) {
        if (kind->d_name[0] == '.') continue;
        const std::string kindFolder = folder + "/" + kind->d_name;
        const std::unique_ptr<DIR, int (*)(DIR*)> files(::opendir(kindFolder.c_str()), ::closedir);
        if (!files) continue;
        while (const dirent* file = ::readdir(files.get())) {
            const std::string name = file->d_name;
            if (name.size() > 3 && name.ends_with(".so") && isFile(kindFolder + "/" + name))
                each(kindFolder + "/" + name);
        }
    }
}

// The metadata of the loaded library `library`, as a built-in plugin's reads: the description of
// its "qt-project!" ELF note. Read from the note where the library is mapped, not through the
// plugin's own metadata function: patchelf, which set the plugin's run path, moved its notes away
// from where that function looks.
QPluginMetaData noteMetaData(void* library) {
    link_map* map = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return {nullptr, 0};
    struct Search {
        ElfW(Addr) base;
        QPluginMetaData found{nullptr, 0};
    } search{map->l_addr};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& search = *static_cast<Search*>(data);
            if (info->dlpi_addr != search.base) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) continue;
                const char* start =
                    reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
                const std::size_t size = segment.p_memsz;
                // Name and description each start at the segment's alignment, from the note's
                // start (ELF's rule for notes aligned to 4 and to 8 alike).
                const std::size_t align = segment.p_align > 4 ? segment.p_align : 4;
                const auto aligned = [align](std::size_t at) {
                    return (at + align - 1) / align * align;
                };
                std::size_t at = 0;
                while (at + sizeof(ElfW(Nhdr)) <= size) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, start + at, sizeof note);
                    const std::size_t name = at + sizeof note;
                    const std::size_t description = aligned(name + note.n_namesz);
                    if (description + note.n_descsz > size) break;
                    if (note.n_type == QPluginMetaData::ElfNoteHeader::NoteType &&
                        note.n_namesz == sizeof(QPluginMetaData::ElfNoteHeader::NoteName) &&
                        std::memcmp(start + name, QPluginMetaData::ElfNoteHeader::NoteName,
                                    note.n_namesz) == 0) {
                        search.found = {start + description, note.n_descsz};
                        return 1;
                    }
                    at = aligned(description + note.n_descsz);
                }
            }
            return 1;
        },
        &search);
    return search.found;
}

// QStaticPlugin reads its metadata function once, when it is made.
QPluginMetaData pendingMetaData{nullptr, 0};
QPluginMetaData takePendingMetaData() { return pendingMetaData; }

// Loads the plugin at `path` and registers it with Qt as a built-in one.
void registerPlugin(const std::string& path) {
    // Kept for the process's life, as Qt keeps the plugins it loads.
    void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) return;
    const auto instance =
        reinterpret_cast<QtPluginInstanceFunction>(::dlsym(library, "qt_plugin_instance"));
    pendingMetaData = noteMetaData(library);
    if (!instance || !pendingMetaData.data) return;
    qRegisterStaticPluginFunction(QStaticPlugin(instance, takePendingMetaData));
}

}  // namespace

void usePortableFolderPlugins() {
    std::error_code unknown;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", unknown).string();
    if (unknown || program.empty()) return;
    const std::string folder = program.substr(0, program.find_last_of('/'));
    if (!isFile(folder + "/qt.conf")) return;
    const QByteArray bytes = QByteArray::fromStdString(folder);
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes) return;
    forEachPlugin(folder + "/" + kPluginFolder, registerPlugin);
    // Only those: none from the system's plugin folder.
    QCoreApplication::setLibraryPaths({});
}

}  // namespace kesh

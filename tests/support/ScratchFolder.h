// A private folder for the files one test writes.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

// A fresh folder in the temporary directory, removed with everything in it when the object goes.
// Several test programs (other build folders, a parallel ctest) share the temporary directory: the
// name carries the process id, and a folder that already exists belongs to someone else, so the
// next name is tried instead of emptying it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& kind = "test") {
        static std::atomic<int> counter{0};
        namespace fs = std::filesystem;
        const fs::path base = fs::temp_directory_path();
        const std::string stem = "vantrel-" + kind + "-" + std::to_string(processId()) + "-";
        for (;;) {
            const fs::path p = base / (stem + std::to_string(counter++));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                path_ = p.string();
                break;
            }
            if (ec && !fs::exists(p)) throw fs::filesystem_error("cannot create a scratch folder", p, ec);
        }
        prefix_ = path_ + "/";
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with a trailing separator, ready to have a file name appended.
    const std::string& prefix() const { return prefix_; }
    std::string file(const std::string& name) const { return prefix_ + name; }

private:
    static long processId() {
#if defined(_WIN32)
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(getpid());
#endif
    }

    std::string path_;
    std::string prefix_;
};

}  // namespace testsupport

#pragma once
// A throw-away folder under /tmp (a program's HOME, a server's database), made at once and removed with
// everything in it when the object goes. path() is empty when it could not be made.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavro::bench {

class ScratchFolder {
public:
    // `/tmp/kavro-<tag>-XXXXXX`
    explicit ScratchFolder(const std::string& tag)
    {
        std::string pattern = "/tmp/kavro-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace kavro::bench

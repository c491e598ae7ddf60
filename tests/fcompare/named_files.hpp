// SPDX-License-Identifier: MIT
#pragma once
// Files of a test's own, in a folder whose path is short enough to be typed as a name, which
// is cut at 30 characters; removed with it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fcompare::testing {

class NamedFiles {
  public:
    NamedFiles() {
        char pattern[] = "/tmp/fc.XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    ~NamedFiles() { std::filesystem::remove_all(folder_); }
    NamedFiles(const NamedFiles&) = delete;
    NamedFiles& operator=(const NamedFiles&) = delete;

    // Writes `content` to the file `name` of the folder; returns its path.
    std::string write(const std::string& name, std::string_view content) const {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
};

}  // namespace fcompare::testing

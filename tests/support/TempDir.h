// A private temporary folder for tests and benchmarks, removed with
// everything in it when the object goes, by the process that made it only
// (a forked child that ends by returning leaves its parent's folder alone).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dbcs::testing {

class TempDir {
 public:
  // A new folder in parent (by default the system's temporary folder).
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string tmpl = (parent / "dbcsedit-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("cannot make a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    path_ = tmpl;
  }
  ~TempDir() {
    if (getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(std::string_view name) const { return (path_ / name).string(); }
  // Writes bytes to a new file in the folder and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    std::string p = Path(name);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write test file");
    return p;
  }

 private:
  std::filesystem::path path_;
  pid_t owner_ = getpid();
};

}  // namespace dbcs::testing

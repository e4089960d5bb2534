// A generated price-entry proposal for the benchmarks: DA12305.DBF of
// kLines lines with three rates, made once by mkproposal in a folder of its
// own (one composition, kComposition, then given 50 lines), which is the
// current folder while the benchmarks run and is removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lb::bench {

inline constexpr long kLines = 1000000;
inline constexpr const char* kComposition = "99.999.9999-9";

class GeneratedProposal {
 public:
  // `base` holds the folder (named `prefix` + a unique part); `extra` is
  // added to mkproposal's arguments (a description field).
  GeneratedProposal(const std::filesystem::path& base, const std::string& prefix, const std::string& extra = "") {
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string source = std::filesystem::path(__FILE__).parent_path().string();
    const std::string cmd = self + "/../mkproposal " + path_ + "/DA12305.DBF --generate " + std::to_string(kLines) +
                            " --rates 3 --seed 11" + (extra.empty() ? "" : " " + extra) + " >/dev/null && python3 " +
                            source + "/one_composition.py " + path_ + "/DA12305.DBF 50 " + kComposition;
    ok_ = std::system(cmd.c_str()) == 0 && ::chdir(path_.c_str()) == 0;
  }
  ~GeneratedProposal() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  GeneratedProposal(const GeneratedProposal&) = delete;
  GeneratedProposal& operator=(const GeneratedProposal&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace lb::bench

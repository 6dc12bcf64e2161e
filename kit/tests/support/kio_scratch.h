// A private temporary folder for one test, removed with everything in it.
#ifndef ZAVOKIT_TESTS_SUPPORT_KIO_SCRATCH_H
#define ZAVOKIT_TESTS_SUPPORT_KIO_SCRATCH_H

#include <filesystem>
#include <string>

namespace kiotest {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Whole content of a file, or "<missing>".
std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);

} // namespace kiotest

#endif

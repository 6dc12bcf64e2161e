// Temporary folders, files and a notice recorder for the region file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zavokit/zk_notify.h"

namespace regioniotest {

// A fresh folder under the temporary folder, removed with its contents.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavo-regions-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs jq -e with the filter over the file; true when jq ran and the filter held.
inline bool jqHolds(const std::string& file, const std::string& filter) {
    const std::string cmd = "jq -e '" + filter + "' '" + file + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Records notice kinds and answers 0 to one kind (or to the nth notice of it).
class NoticeRecorder {
  public:
    explicit NoticeRecorder(int refuseKind = -1, int refuseAt = 1)
        : refuseKind_(refuseKind), refuseAt_(refuseAt) {
        ZKNOTIFY_AddDefaultHandler(&NoticeRecorder::handle, this, 0);
    }
    ~NoticeRecorder() { ZKNOTIFY_DelDefaultHandler(&NoticeRecorder::handle, this); }
    int count(int kind) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (int k : kinds_)
            n += k == kind;
        return n;
    }

  private:
    static int handle(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<NoticeRecorder*>(context);
        std::lock_guard lock(self->mutex_);
        self->kinds_.push_back(e->kind);
        if (e->kind == self->refuseKind_ && ++self->seen_ >= self->refuseAt_) return 0;
        return 1;
    }
    std::mutex mutex_;
    std::vector<int> kinds_;
    int refuseKind_;
    int refuseAt_;
    int seen_ = 0;
};

} // namespace regioniotest

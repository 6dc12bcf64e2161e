#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/kio_scratch.h"
#include "support/log_capture.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

namespace {

using kiotest::readFileText;
using kiotest::writeFileText;

struct Store {
    _ZKSETTINGS* s = ZKSETTINGS_Create();
    ~Store() { ZKSETTINGS_Destroy(s); }
};

std::vector<std::string> listKeys(_ZKSETTINGS* s, const char* pattern) {
    _ZKLIST* list = pattern ? ZKSETTINGS_ListSettingsEx(s, "%s", pattern) : ZKSETTINGS_ListSettingsEx(s, nullptr);
    std::vector<std::string> out;
    while (void* p = ZKLIST_Pop(list))
        out.emplace_back(static_cast<const char*>(p));
    ZKLIST_DestroyEx(list);
    return out;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

TEST(SettingsFile, ChangesLandOnlyInTheBoundFileOfTheirTag) {
    kiotest::ScratchDir dir;
    const std::string settings = dir.file("settings.conf"), config = dir.file("config.conf");
    writeFileText(config, "# comment\nplain.key=from config\nmulti=a\\nb\n");
    Store st;
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, settings.c_str(), true, "default=1,tag=s"), 1);
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, config.c_str(), false, "default=0,tag=c"), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(st.s, "plain.key"), "from config");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(st.s, "multi"), "a\nb");
    EXPECT_FALSE(ZKSETTINGS_HasChanges(st.s));

    ASSERT_EQ(ZKSETTINGS_ChangeEx(st.s, "#s.user.k=%s", "v 100%"), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(st.s, "untagged.k=line1\nline2"), 1);
    {
        zktest::LogCapture log;
        EXPECT_EQ(ZKSETTINGS_ChangeEx(st.s, "#x.other=1"), 0); // unknown tag: refused, nothing made
        EXPECT_EQ(log.count(), 1u);
        EXPECT_FALSE(ZKSETTINGS_ExistsEx(st.s, "other"));
        EXPECT_EQ(ZKSETTINGS_ChangeEx(st.s, "#s=1"), 0);
    }
    EXPECT_TRUE(ZKSETTINGS_HasChanges(st.s));
    ASSERT_EQ(ZKSETTINGS_FlushEx(st.s, false), 1);
    EXPECT_FALSE(ZKSETTINGS_HasChanges(st.s));
    const std::string written = readFileText(settings);
    EXPECT_NE(written.find("user.k=v 100%\n"), std::string::npos);
    EXPECT_NE(written.find("untagged.k=line1\\nline2\n"), std::string::npos);
    EXPECT_EQ(readFileText(config), "# comment\nplain.key=from config\nmulti=a\\nb\n"); // untouched
    EXPECT_EQ(modeOf(settings), 0600u);

    // A second store (as a second process would) reads the values back.
    Store again;
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(again.s, settings.c_str(), true, nullptr), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(again.s, "user.k"), "v 100%");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(again.s, "untagged.k"), "line1\nline2");
}

TEST(SettingsFile, RefusedOptionsAndBadFilesBindNothing) {
    kiotest::ScratchDir dir;
    zktest::LogCapture log;
    const std::string big(17u << 20, 'a');
    struct Case {
        const char* name;
        std::string content; // empty: not written
        const char* options;
    };
    const Case cases[] = {
        {"opt.conf", "", "default=1,path=/etc/passwd"},
        {"opt2.conf", "", "tag=a b"},
        {"binary.conf", std::string("k=1\0\x01\x02", 6), nullptr},
        {"big.conf", big, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!c.content.empty()) writeFileText(path, c.content);
        Store st;
        log.clear();
        EXPECT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, path.c_str(), true, c.options), 0);
        EXPECT_EQ(log.count(), 1u);
        ZKSETTINGS_ChangeEx(st.s, "k=2");
        EXPECT_FALSE(ZKSETTINGS_HasChanges(st.s)); // no file to save to
        EXPECT_EQ(ZKSETTINGS_FlushEx(st.s, true), 1);
        EXPECT_EQ(readFileText(path), c.content.empty() ? "<missing>" : c.content);
    }
    // Lines that cannot be read are skipped; the rest loads (duplicates: the last wins).
    const std::string mixed = dir.file("mixed.conf");
    writeFileText(mixed, "good=1\nbad\xff=2\nv=\xc3\x28\nnoequals\n" + std::string(300 << 10, 'x') + "=1\ngood=3\r\n");
    Store st;
    log.clear();
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, mixed.c_str(), true, nullptr), 1);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(st.s, "good=[0]"), 3);
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(st.s, "v"));
}

TEST(SettingsFile, FailedRenameKeepsChangesAndRetries) {
    kiotest::ScratchDir dir;
    const std::string sub = dir.file("ro");
    std::filesystem::create_directory(sub);
    const std::string path = sub + "/settings.conf";
    writeFileText(path, "k=old\n");
    Store st;
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, path.c_str(), true, nullptr), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(st.s, "k=new"), 1);
    // Root ignores a read-only folder, so the rename is made to fail by a folder in the target's place.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    {
        zktest::LogCapture log;
        EXPECT_EQ(ZKSETTINGS_FlushEx(st.s, false), 0);
        EXPECT_EQ(log.count(), 1u);
    }
    EXPECT_TRUE(ZKSETTINGS_HasChanges(st.s));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::remove(path);
    EXPECT_EQ(ZKSETTINGS_FlushEx(st.s, false), 1);
    EXPECT_EQ(readFileText(path), "# zavoaudio settings\nk=new\n");
    EXPECT_FALSE(ZKSETTINGS_HasChanges(st.s));
    // Only the temporary's name was ever used beside the target: nothing is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
}

TEST(SettingsFile, FlushIntoReadOnlyFolderFailsAndRetries) {
    kiotest::ScratchDir dir;
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string sub = dir.file("ro"), path = sub + "/settings.conf";
    fs::create_directory(sub);
    writeFileText(path, "k=old\n");
    // Root ignores folder permissions: the child then runs as nobody, who owns the folder.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(sub.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        _ZKSETTINGS* s = ZKSETTINGS_Create();
        if (!ZKSETTINGS_LoadFromFileEx(s, path.c_str(), true, nullptr)) _exit(11);
        ZKSETTINGS_ChangeEx(s, "k=new");
        chmod(sub.c_str(), 0500);
        if (ZKSETTINGS_FlushEx(s, false)) _exit(12);
        if (!ZKSETTINGS_HasChanges(s)) _exit(13);
        if (readFileText(path) != "k=old\n") _exit(14); // byte-identical
        chmod(sub.c_str(), 0700);
        if (!ZKSETTINGS_FlushEx(s, false)) _exit(15);
        _exit(readFileText(path) == "# zavoaudio settings\nk=new\n" ? 0 : 16);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SettingsFile, SymlinkedTargetIsNeitherReadNorWritten) {
    kiotest::ScratchDir dir;
    const std::string real = dir.file("real.conf"), link = dir.file("link.conf");
    writeFileText(real, "k=1\n");
    std::filesystem::create_symlink(real, link);
    zktest::LogCapture log;
    Store a;
    EXPECT_EQ(ZKSETTINGS_LoadFromFileEx(a.s, link.c_str(), true, nullptr), 0);
    // Bound while missing, a link made later is not written through.
    const std::string late = dir.file("late.conf");
    Store b;
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(b.s, late.c_str(), true, nullptr), 1);
    std::filesystem::create_symlink(real, late);
    ZKSETTINGS_ChangeEx(b.s, "k=2");
    EXPECT_EQ(ZKSETTINGS_FlushEx(b.s, false), 0);
    EXPECT_EQ(readFileText(real), "k=1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(late));
}

TEST(SettingsFile, KilledFlushLeavesOldOrNewFileWhole) {
    kiotest::ScratchDir dir;
    const std::string path = dir.file("settings.conf");
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    writeFileText(path, "# zavoaudio settings\n" + big);
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            _ZKSETTINGS* s = ZKSETTINGS_Create();
            ZKSETTINGS_LoadFromFileEx(s, path.c_str(), true, nullptr);
            for (int n = 0;; ++n) {
                ZKSETTINGS_ChangeEx(s, "key0=%d", n);
                ZKSETTINGS_FlushEx(s, false);
            }
        }
        usleep(20000 + round * 7000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Store st;
        ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, path.c_str(), true, nullptr), 1);
        EXPECT_TRUE(ZKSETTINGS_ExistsEx(st.s, "key19999"));
        EXPECT_EQ(listKeys(st.s, "key*").size(), 20000u);
    }
}

TEST(SettingsFile, DefaultsFileListsResetAndIsDefault) {
    kiotest::ScratchDir dir;
    const std::string defaults = dir.file("defaults.conf");
    writeFileText(defaults, "dfl.a=[x]y\ndfl.b=k=v\ndfl.n=42\n");
    ASSERT_EQ(ZKSETTINGS_LoadDefaults(defaults.c_str(), false), 1);
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "dfl.a"), "[x]y");
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "dfl.b=[z]"), "k=v");
    EXPECT_EQ(ZKSETTINGS_GetDefaultIntEx(nullptr, "dfl.n"), 42);
    EXPECT_EQ(ZKSETTINGS_LoadDefaults(dir.file("none").c_str(), false), 0);

    Store st;
    ZKSETTINGS_SetDefaultEx(st.s, "lst.one=1");
    ZKSETTINGS_ChangeEx(st.s, "lst.two=2");
    ZKSETTINGS_ChangeEx(st.s, "lst.sub.three=3");
    ZKSETTINGS_ChangeEx(st.s, "other=4");
    EXPECT_EQ(listKeys(st.s, "lst.*"), (std::vector<std::string>{"lst.one", "lst.sub.three", "lst.two"}));
    EXPECT_EQ(listKeys(st.s, nullptr).size(), 4u);
    EXPECT_EQ(listKeys(st.s, "LST.T?O"), (std::vector<std::string>{"lst.two"}));
    EXPECT_EQ(ZKSETTINGS_GetDefaultFloatEx(st.s, "lst.none=[2.5]"), 2.5);

    EXPECT_TRUE(ZKSETTINGS_IsDefault(st.s, "lst.one"));
    ZKSETTINGS_ChangeEx(st.s, "lst.one=5");
    EXPECT_FALSE(ZKSETTINGS_IsDefault(st.s, "lst.one"));
    EXPECT_EQ(ZKSETTINGS_ResetValueEx(st.s, "lst.one"), 1);
    EXPECT_TRUE(ZKSETTINGS_IsDefault(st.s, "lst.one"));
    EXPECT_EQ(ZKSETTINGS_GetIntEx(st.s, "lst.one=[9]"), 1);
    EXPECT_EQ(ZKSETTINGS_ResetValueEx(st.s, "#lst.one"), 0);
}

namespace {
struct Seen {
    std::vector<std::string> keys, values;
};
int onNotice(_EVENT_NOTIFICATION* event, void* context) {
    if (event->kind != ZKNOTIFY_SETTINGCHANGED) return 1;
    void* p1 = event->payload1;
    void* p2 = event->payload2;
    auto* seen = static_cast<Seen*>(context);
    seen->keys.emplace_back(p1 ? static_cast<const char*>(p1) : "");
    seen->values.emplace_back(p2 ? static_cast<const char*>(p2) : "(null)");
    return 1;
}
} // namespace

TEST(SettingsFile, SecretsStayInTheirOwnFile) {
    kiotest::ScratchDir dir;
    const std::string data = dir.file("data");
    setenv("ZK_DATA_PATH", data.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string settings = dir.file("settings.conf");
    const char* secret = "S3cr3t-pr0xy-pa55";
    Seen seen;
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(onNotice, &seen, 0), 1);
    zktest::LogCapture log;
    Store st;
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(st.s, settings.c_str(), true, nullptr), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(st.s, "plain=1"), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeSecretEx(st.s, "net.proxy.password=%s", secret), 1);
    EXPECT_STREQ(ZKSETTINGS_GetSecretStringEx(st.s, "net.proxy.password"), secret);
    EXPECT_STREQ(ZKSETTINGS_GetSecretStringEx(st.s, "net.none=[d]"), "d");
    EXPECT_EQ(ZKSETTINGS_GetStringEx(st.s, "net.proxy.password"), nullptr);
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(st.s, "net.proxy.password"));
    EXPECT_TRUE(listKeys(st.s, "net.*").empty());
    EXPECT_EQ(ZKSETTINGS_ChangeSecretEx(st.s, "bad\x01key=%s", secret), 0);
    ASSERT_EQ(ZKSETTINGS_FlushEx(st.s, true), 1);
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(onNotice, &seen), 1);

    const std::string secrets = data + "/secrets";
    EXPECT_EQ(modeOf(secrets), 0600u);
    EXPECT_NE(readFileText(secrets).find("NOT encrypted"), std::string::npos);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file()) continue;
        EXPECT_EQ(readFileText(e.path().string()).find(secret) != std::string::npos, e.path().string() == secrets)
            << e.path();
    }
    for (const auto& [level, text] : log.entries())
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    for (const std::string& v : seen.values)
        EXPECT_EQ(v.find(secret), std::string::npos);
    EXPECT_NE(std::find(seen.keys.begin(), seen.keys.end(), "net.proxy.password"), seen.keys.end());
    unsetenv("ZK_DATA_PATH");
}

TEST(IniWrite, RoundTripListsAndTypes) {
    kiotest::ScratchDir dir;
    const std::string path = dir.file("a.ini");
    _ZKINIFILE* ini = ZKINIFILE_Create(nullptr);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ZKINIFILE_WriteIntegerValue(ini, "Main", "big", 5000000000LL), 1);
    EXPECT_EQ(ZKINIFILE_WriteIntegerValue(ini, "Main", "small", -7), 1);
    EXPECT_EQ(ZKINIFILE_WriteFloatValue(ini, "Main", "f", 2.0), 1);
    EXPECT_EQ(ZKINIFILE_WriteBooleanValue(ini, "Main", "b", true), 1);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Other", "padded", " x "), 1);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Other", "text", "h\xc3\xa9llo; 100%"), 1);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Other", "text", "replaced"), 1);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Other", "nl", "a\nb"), 0);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Bad]", "k", "v"), 0);
    EXPECT_EQ(ZKINIFILE_WriteCStringValue(ini, "Other", "k=v", "v"), 0);
    ASSERT_EQ(ZKINIFILE_SaveEx(ini, path.c_str(), 0), 1);
    ZKINIFILE_Close(ini);

    ini = ZKINIFILE_Open(path.c_str());
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "main", "big"), 12);
    EXPECT_EQ(ZKINIFILE_ReadInteger64Value(ini, "main", "big", 0), 5000000000LL);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Main", "small"), 3);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Main", "f"), 4);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Main", "b"), 1);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Other", "padded"), 10);
    EXPECT_STREQ(ZKINIFILE_ReadCStringValue(ini, "Other", "padded", nullptr), " x ");
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Other", "text"), 2);
    EXPECT_EQ(ZKINIFILE_KeyType(ini, "Other", "none"), -1);
    _ZKMEMDESCR* mem = ZKMEM_CreateMemDescrEx("test", 1024, 8);
    char** keys = ZKINIFILE_ReadSectionKeysEx(ini, "Main", mem);
    ASSERT_EQ(GetStringListLength(keys), 4);
    EXPECT_STREQ(GetStringInStringList(keys, 0), "big");
    EXPECT_STREQ(GetStringInStringList(keys, 3), "b");
    EXPECT_EQ(GetStringInStringList(keys, 4), nullptr);
    char** sections = ZKINIFILE_ReadSectionsEx(ini, mem);
    ASSERT_EQ(GetStringListLength(sections), 2);
    EXPECT_STREQ(GetStringInStringList(sections, 1), "Other");
    EXPECT_EQ(ZKINIFILE_ReadSectionKeysEx(ini, "none", mem), nullptr);
    ZKMEM_DisposeMemDescr(mem);
    ZKINIFILE_Close(ini);
}

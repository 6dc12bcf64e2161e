// Secret setting values: the Secret Service of the session (libsecret) when it answers, else a
// file of their own. Values never reach a log line.
#include "zk_secret.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <libsecret/secret.h>

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zk_atomicfile.h"

namespace zk::secret {

namespace {

constexpr size_t kMaxSecretsBytes = size_t{1} << 20;
constexpr const char* kHeader =
    "# Secret settings of zavoaudio. This file is NOT encrypted: anyone who can read it can read\n"
    "# the values. It is kept readable by its owner only (mode 0600).\n";

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema v{};
        v.name = "org.zavoaudio.Setting";
        v.flags = SECRET_SCHEMA_NONE;
        v.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return v;
    }();
    return &s;
}

std::mutex& lock() {
    static auto* m = new std::mutex;
    return *m;
}

// Whether a Secret Service answers on the session bus; asked once per process.
bool serviceAvailable() {
    static const bool available = [] {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) return false;
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            if (error) g_error_free(error);
            return false;
        }
        // A bus without the service answers the name-owner question with an error.
        GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, &error);
        bool owned = false;
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            owned = has;
            g_variant_unref(reply);
        }
        if (error) g_error_free(error);
        g_object_unref(service);
        return owned;
    }();
    return available;
}

using SecretMap = std::map<std::string, std::string>;

void wipeMap(SecretMap& map) {
    for (auto& [key, value] : map)
        wipe(value);
    map.clear();
}

bool readFile(SecretMap& map) {
    const std::string path = filePath();
    if (path.empty()) return false;
    std::string text;
    const auto r = zk::atomicfile::readWhole(path, text, kMaxSecretsBytes);
    if (r == zk::atomicfile::Read::Missing) return true;
    if (r != zk::atomicfile::Read::Ok) {
        ZKDEBUG_Warning(-1, "ZKSETTINGS: the secrets file '%s' cannot be read", path.c_str());
        return false;
    }
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        map[std::string(line.substr(0, eq))] = zk::atomicfile::unescapeValue(line.substr(eq + 1));
    }
    wipe(text);
    return true;
}

bool writeFile(const SecretMap& map) {
    const std::string path = filePath();
    if (path.empty()) {
        ZKDEBUG_Warning(-1, "ZKSETTINGS: no data location for the secrets file");
        return false;
    }
    std::error_code ec;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    std::string text = kHeader;
    for (const auto& [key, value] : map) {
        text += key;
        text += '=';
        text += zk::atomicfile::escapeValue(value);
        text += '\n';
    }
    std::string error;
    const bool ok = zk::atomicfile::replace(path, text, 0600, error);
    wipe(text);
    if (!ok) ZKDEBUG_Warning(-1, "ZKSETTINGS: the secrets file '%s' cannot be written: %s", path.c_str(), error.c_str());
    return ok;
}

} // namespace

void wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

std::string filePath() {
    std::string dir;
    if (const char* d = ZKENV_GetEnvValue("ZK_DATA_PATH"); d && *d) {
        dir = d;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
        dir = std::string(x) + "/zavoaudio";
    } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
        dir = std::string(h) + "/.local/share/zavoaudio";
    } else {
        return {};
    }
    return dir + "/secrets";
}

bool put(std::string_view key, std::string_view value, bool remove) {
    std::lock_guard guard(lock());
    const std::string k(key);
    if (serviceAvailable()) {
        GError* error = nullptr;
        bool ok;
        if (remove) {
            secret_password_clear_sync(schema(), nullptr, &error, "key", k.c_str(), nullptr);
            ok = !error;
        } else {
            std::string v(value);
            const std::string label = "zavoaudio: " + k;
            ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                            &error, "key", k.c_str(), nullptr);
            wipe(v);
        }
        if (error) g_error_free(error); // its message may quote the call, never the value
        if (!ok) ZKDEBUG_Warning(-1, "ZKSETTINGS: the Secret Service did not keep \"%.200s\"", k.c_str());
        return ok;
    }
    SecretMap map;
    if (!readFile(map)) return false;
    if (remove)
        map.erase(k);
    else
        map[k] = std::string(value);
    const bool ok = writeFile(map);
    wipeMap(map);
    return ok;
}

bool get(std::string_view key, std::string& out) {
    std::lock_guard guard(lock());
    const std::string k(key);
    if (serviceAvailable()) {
        GError* error = nullptr;
        gchar* v = secret_password_lookup_sync(schema(), nullptr, &error, "key", k.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!v) return false;
        out = v;
        secret_password_free(v);
        return true;
    }
    SecretMap map;
    if (!readFile(map)) return false;
    auto it = map.find(k);
    const bool found = it != map.end();
    if (found) out = it->second;
    wipeMap(map);
    return found;
}

} // namespace zk::secret

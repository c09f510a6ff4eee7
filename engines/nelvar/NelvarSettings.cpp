/*
 * Holds the service base addresses and the client query string. Load starts from the built-in
 * table and lets a JSON file replace single entries; Host looks the result up, and SecureHost
 * passes it through Secured to move it to https. The hosts map is empty until Load has run, so
 * lookups before that return an empty string. No lock guards these members, so loading must not
 * overlap with lookups on other threads.
 */
#include "engines/nelvar/NelvarSettings.h"

#include "engines/nelvar/NelvarLog.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nelvar {

namespace {

// Also serves as the list of known names: Load looks only for these keys in the file.
const std::map<std::string, std::string>& defaults() {
    static const std::map<std::string, std::string> hosts{
        {"vexoPlay", "http://dl.play.ravlo.com"},    {"vexoKey", "https://dl.key.ravlo.com"},
        {"vexoToken", "https://dl.token.ravlo.com"}, {"vexoPolicy", "http://dl.policy.ravlo.com"},
        {"vexoData", "http://dl.data.ravlo.com"},    {"vexoStats", "http://msg.ravlo.com"},
    };
    return hosts;
}

// Base addresses end without "/", so paths append as they are.
std::string trimmed(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string CSettings::DefaultHostsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    if (config && *config) {
        dir = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::string(home) + "/.config";
    } else {
        return {};
    }
    return dir + "/" MC_BUNDLE_IDENTIFIER "/hosts.json";
}

void CSettings::Load(const std::string& hostsFile) {
    // Starting over from the defaults means a repeated Load drops overrides of an earlier one, and
    // each early return below leaves a complete table.
    m_hosts = defaults();
    const std::string path = hostsFile.empty() ? DefaultHostsFile() : hostsFile;
    if (path.empty()) return;
    std::ifstream in(path);
    if (!in) return;  // no override: the defaults hold
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) {
        NV_LOG(Warning, "settings", "the hosts file %s is not JSON; the default hosts hold", path.c_str());
        return;
    }
    const Json::Value hosts = root["hosts"];
    // A missing "hosts" entry reads as null and ends here without a warning.
    if (!hosts.isObject()) return;
    for (const auto& [name, base] : defaults()) {
        const Json::Value v = hosts[name];
        if (v.isString() && !v.asString().empty()) {
            m_hosts[name] = trimmed(v.asString());
        } else if (!v.isNull()) {
            // Reached for a number, an object or an empty string; a name the file leaves out is
            // null and keeps its default silently.
            NV_LOG(Warning, "settings", "the hosts file %s names %s by no text; its default holds", path.c_str(),
                   name.c_str());
        }
    }
}

std::string CSettings::Host(const std::string& name) const {
    auto it = m_hosts.find(name);
    return it == m_hosts.end() ? std::string() : it->second;
}

std::string CSettings::SecureHost(const std::string& name) const { return Secured(Host(name)); }

std::string CSettings::Secured(const std::string& base) {
    static const std::string kPlain = "http://";
    if (base.size() < kPlain.size()) return base;
    for (size_t i = 0; i < kPlain.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(base[i])) != kPlain[i]) return base;
    }
    std::string authority = base.substr(kPlain.size());
    std::string rest;
    if (const size_t slash = authority.find_first_of("/?#"); slash != std::string::npos) {
        rest = authority.substr(slash);
        authority.resize(slash);
    }
    std::string userInfo;
    // User info may contain a colon, so it has to come off before the port is searched for.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        userInfo = authority.substr(0, at + 1);
        authority.erase(0, at + 1);
    }
    std::string host = authority;
    std::string port;
    // The colons inside an IPv6 literal are not port separators: "[::1]:8080" splits after the
    // bracket into "[::1]" and ":8080". Without a closing bracket the address is returned as
    // given.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return base;
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon);
        host.resize(colon);
    }
    std::string lower;
    for (char c : host) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "localhost" || lower == "[::1]" || lower.rfind("127.", 0) == 0) return base;
    // Port 80 is the plain-HTTP default and would be wrong for https; another port, such as
    // ":8080", is kept.
    if (port == ":80") port.clear();
    return "https://" + userInfo + host + port + rest;
}

void CSettings::SetClient(int pf, int p, int p1) {
    // Three ints of up to 11 characters plus 10 fixed ones and the final zero need 44 bytes, so
    // nothing is cut off.
    char text[64];
    std::snprintf(text, sizeof text, "pf=%d&p=%d&p1=%d", pf, p, p1);
    m_clientQuery = text;
}

}  // namespace nelvar

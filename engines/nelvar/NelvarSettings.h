#pragma once

// The kernel's settings: the service hosts the download module talks to and
// the client identification. Hosts come from "hosts.json" in the client's
// configuration folder ($XDG_CONFIG_HOME/<bundle id>/, the file the program
// reads too) where it names them, else from the shipped defaults. A host is
// "scheme://authority"; requests carrying a secret go only to these.

#include <map>
#include <string>

namespace nelvar {

class CSettings {
public:
    // The defaults, then the hosts file at `hostsFile` (empty: the default path).
    void Load(const std::string& hostsFile = std::string());

    // The configured base address of a service ("vexoPlay", "vexoKey",
    // "vexoToken", "vexoPolicy", "vexoData", "vexoStats"); empty when unknown.
    std::string Host(const std::string& name) const;
    // Host(name) for a request carrying the sign-in cookie: "https" in place
    // of "http" (port 80 dropped) unless the host is loopback.
    std::string SecureHost(const std::string& name) const;
    static std::string Secured(const std::string& base);

    // "pf=%d&p=%d&p1=%d" of the client's environment record.
    const std::string& ClientQuery() const { return m_clientQuery; }
    void SetClient(int pf, int p, int p1);

    static std::string DefaultHostsFile();

private:
    std::map<std::string, std::string> m_hosts;
    std::string m_clientQuery = "pf=0&p=0&p1=0";
};

}  // namespace nelvar

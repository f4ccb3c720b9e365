// The per-user folders (the XDG base directories).
#include "platform/common/host.h"

#include <cstdlib>

// Picks a per-user folder from the environment, falling back to a fixed folder under HOME.
std::string hostFolder(HostFolder kind) {
    struct Rule {
        const char* variable;
        const char* underHome;
    };
    // Indexed by the numeric value of kind, so the rows must keep HostFolder's order.
    static constexpr Rule rules[] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
    };
    const Rule& rule = rules[static_cast<int>(kind)];
    const char* value = std::getenv(rule.variable);
    // An empty or relative value counts as unset; without HOME too, .config becomes ./.config.
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/" + rule.underHome;
}

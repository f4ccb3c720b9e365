/*
 * Checks which folder hostFolder returns for settings, data, cache and state under different
 * environments. Each table row puts its variables in place through ScopedVariable, calls
 * hostFolder and compares the path, and the destructors restore the environment before the next
 * row starts. The platform decides which of two tests is compiled: one expects HOME and then the
 * current folder as fallbacks, the other the known folders.
 */
#include "platform/common/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets or removes an environment variable for the life of the object, then puts the old value back.
struct ScopedVariable {
    // A null value removes the variable, while an empty string sets it to empty. The tables use
    // both, since both must lead to the fallback.
    ScopedVariable(const char* name, const char* value) : name(name) {
        // The old text is copied into a string before the variable changes, because the pointer
        // from getenv may not survive a later change. The comma keeps both assignments under the
        // one if.
        if (const char* old = std::getenv(name)) saved = old, hadValue = true;
        if (value != nullptr)
            hostSetVariable(name, value);
        else
            hostUnsetVariable(name);
    }
    ~ScopedVariable() {
        // The flag tells a variable that was set to an empty string from one that was not set,
        // which saved alone cannot do.
        if (hadValue)
            hostSetVariable(name, saved.c_str());
        else
            hostUnsetVariable(name);
    }
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name;
    std::string saved;
    bool hadValue = false;
};

#ifndef _WIN32
TEST(HostFolder, XdgVariableWhenAbsoluteElseUnderHomeElseUnderTheCurrentFolder) {
    struct Case {
        HostFolder kind;
        const char* variable;
        const char* value;
        const char* home;
        const char* expected;
    } cases[] = {
        {HostFolder::config, "XDG_CONFIG_HOME", "/x/config", "/home/p", "/x/config"},
        {HostFolder::data, "XDG_DATA_HOME", "/x/data", "/home/p", "/x/data"},
        {HostFolder::cache, "XDG_CACHE_HOME", "/x/cache", "/home/p", "/x/cache"},
        {HostFolder::state, "XDG_STATE_HOME", "/x/state", "/home/p", "/x/state"},
        {HostFolder::config, "XDG_CONFIG_HOME", nullptr, "/home/p", "/home/p/.config"},
        {HostFolder::data, "XDG_DATA_HOME", "relative/data", "/home/p", "/home/p/.local/share"},
        {HostFolder::cache, "XDG_CACHE_HOME", "", "/home/p", "/home/p/.cache"},
        {HostFolder::state, "XDG_STATE_HOME", nullptr, "/home/p", "/home/p/.local/state"},
        // No home: the place is taken under the current folder, never at the root.
        {HostFolder::state, "XDG_STATE_HOME", nullptr, nullptr, "./.local/state"},
        {HostFolder::config, "XDG_CONFIG_HOME", nullptr, "", "./.config"},
    };
    for (const Case& c : cases) {
        ScopedVariable variable(c.variable, c.value);
        // Destroyed before the other variable, at the end of each pass, so no row sees the values
        // of the row before.
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(hostFolder(c.kind), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)")
                                                  << " HOME=" << (c.home ? c.home : "(unset)");
    }
}
#else
// Windows: the XDG variable when it names an absolute path, else the user's known folder (never HOME,
// which only a POSIX shell sets there).
TEST(HostFolder, XdgVariableWhenAbsoluteElseTheKnownFolder) {
    ScopedVariable home("HOME", "C:/home/p");
    std::string roaming;
    std::string local;
    {
        // With both variables removed, the two calls below return the known folders. Those become
        // the expected values of the fallback rows further down.
        ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        ScopedVariable data("XDG_DATA_HOME", nullptr);
        roaming = hostFolder(HostFolder::config);
        local = hostFolder(HostFolder::data);
    }
    EXPECT_NE(roaming, local);
    EXPECT_EQ(roaming.find("/home/p"), std::string::npos) << roaming;
    EXPECT_NE(hostPicturesFolder(), "");
    struct Case {
        HostFolder kind;
        const char* variable;
        const char* value;
        // A string rather than a pointer, because some rows take their value from roaming and
        // local at run time.
        std::string expected;
    } cases[] = {
        {HostFolder::config, "XDG_CONFIG_HOME", "/x/config", "/x/config"},
        {HostFolder::state, "XDG_STATE_HOME", "D:/x/state", "D:/x/state"},
        {HostFolder::config, "XDG_CONFIG_HOME", "relative/config", roaming},
        {HostFolder::cache, "XDG_CACHE_HOME", "", local},
        {HostFolder::state, "XDG_STATE_HOME", nullptr, local},
    };
    for (const Case& c : cases) {
        ScopedVariable variable(c.variable, c.value);
        EXPECT_EQ(hostFolder(c.kind), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
    }
}
#endif

} // namespace

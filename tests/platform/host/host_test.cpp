/*
 * Checks where the host layer places the user's folders and, on Windows, how it joins arguments
 * into one command line. The folder tests change real environment variables through a guard
 * object, ask for the folder while the guard lives, and leave the environment as it was for the
 * next case. POSIX and Windows have different fallbacks, so each has its own folder test and only
 * one of them is compiled. The command line is judged by splitting it again with the system's own
 * parser, not by comparing its text.
 */
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// Sets or removes an environment variable for the life of the object, then puts the old value back.
struct ScopedVariable {
    ScopedVariable(const char* name, const char* value) : name(name) {
        // The text is copied before the variable changes, because the pointer from getenv may not
        // stay valid after that. hadValue keeps a variable that was set but empty apart from one
        // that was unset.
        if (const char* old = std::getenv(name)) saved = old, hadValue = true;
        if (value != nullptr)
            hostSetVariable(name, value);
        else
            hostUnsetVariable(name);
    }
    ~ScopedVariable() {
        if (hadValue)
            hostSetVariable(name, saved.c_str());
        else
            hostUnsetVariable(name);
    }
    // Just the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name;
    std::string saved;
    bool hadValue = false;
};

#ifndef _WIN32
// A relative or empty XDG value counts as unset: "relative/data" with HOME=/home/p gives
// /home/p/.local/share. An empty HOME counts as no home.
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
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(hostFolder(c.kind), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)")
                                                  << " HOME=" << (c.home ? c.home : "(unset)");
    }
}
#else
// The hand-over's command line splits back into the same arguments, as the started program's C run-time
// (CommandLineToArgvW's rules) reads it.
TEST(HostCommandLine, SplitsBackIntoTheSameArguments) {
    // Each list aims at a quoting rule: an empty argument must not vanish, a space or tab must not
    // split one, and the backslash ending "ends in\" must not escape the closing quote. The last
    // list checks characters outside ASCII.
    const std::vector<std::vector<std::string>> cases = {
        {"./KOR.EXE", "KOR00000.LVL"},
        {"./START.EXE", "~SC=1234~5"},
        {"./KOR.EXE", "LOAD=4", "a slot's text"},
        {"./KOR.EXE", ""},
        {"./KOR.EXE", "say \"hi\"", "back\\slash", "ends in\\", "tab\there", "\\\"\\"},
        {"./KOR.EXE", "Ålesund ☃"},
    };
    for (const auto& args : cases) {
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        // hostCommandLine gets no count, so the null pointer marks the end of the list.
        argv.push_back(nullptr);
        const std::wstring line = hostCommandLine(argv.data());
        int count = 0;
        wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i)
            back.push_back(hostUtf8(split[i]));
        // The split strings lie in the one block freed here, so they are converted to UTF-8 first.
        LocalFree(split);
        EXPECT_EQ(back, args) << hostUtf8(line);
    }
}

// Windows: the XDG variable when it names an absolute path, else the user's known folder (never HOME,
// which only a POSIX shell sets there).
TEST(HostFolder, XdgVariableWhenAbsoluteElseTheKnownFolder) {
    // HOME gets a recognisable path, so that the search for "/home/p" below shows whether it was
    // used.
    ScopedVariable home("HOME", "C:/home/p");
    std::string roaming;
    std::string local;
    {
        // With both variables unset, the calls return this machine's own folders, which the table
        // then expects as fallbacks: config falls back to roaming, cache and state to local.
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

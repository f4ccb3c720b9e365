// The environment around SDL's video start-up on POSIX desktops: the session bus D-Bus is told not to look
// for, and the environment as it was for the programs started afterwards.
#include "platform/sdl/desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets or removes a variable for one test and puts it back as it was afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// What the runtime folder holds where D-Bus looks for the user's bus.
enum class RuntimeBus { none, socket, plainFile };

struct BusCase {
    const char* name;
    const char* address; // DBUS_SESSION_BUS_ADDRESS before the start-up, or null
    RuntimeBus runtimeBus;
    std::optional<std::string> duringStart; // the address SDL's video start-up sees
};

TEST(DesktopEnvironment, SessionBusIsSearchedForOnlyWhereOneCanBe) {
    const BusCase cases[] = {
        {"no bus known", nullptr, RuntimeBus::none, "disabled:"},
        {"a file that is no socket", nullptr, RuntimeBus::plainFile, "disabled:"},
        {"the user's bus socket", nullptr, RuntimeBus::socket, std::nullopt},
        {"an address given", "unix:path=/run/user/1000/bus", RuntimeBus::none,
         "unix:path=/run/user/1000/bus"},
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path runtime =
            std::filesystem::temp_directory_path() / ("kor-desktop-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(runtime);
        std::string bus = (runtime / "bus").string();
        int listener = -1;
        if (c.runtimeBus == RuntimeBus::socket) {
            listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un where{};
            where.sun_family = AF_UNIX;
            bus.copy(where.sun_path, sizeof where.sun_path - 1);
            ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        } else if (c.runtimeBus == RuntimeBus::plainFile) {
            std::FILE* file = std::fopen(bus.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
        {
            ScopedVariable display("DISPLAY", nullptr);
            ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
            ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
            desktopBeforeVideo();
            EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), c.duringStart);
            desktopAfterVideo();
            EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"),
                      c.address != nullptr ? std::optional<std::string>(c.address) : std::nullopt);
        }
        if (listener >= 0) close(listener);
        std::filesystem::remove_all(runtime);
    }
}

} // namespace

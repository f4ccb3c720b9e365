// Standard input as keys when it is a pipe or a file: what comes at its end.
#include "platform/terminal/terminal_text.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Standard input replaced by a pipe that holds bytes and is then closed by its writer.
struct EndedPipe {
    int savedStdin = -1;
    explicit EndedPipe(const std::string& bytes) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        savedStdin = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        terminalText = TerminalText{};
    }
    ~EndedPipe() {
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
        terminalText = TerminalText{};
    }
};

TEST(TerminalInput, AnEndedPipeEndsTheWaitForTheRestOfAnEscapeSequence) {
    // An ended pipe reads as ready and empty for ever: a lone ESC or the start of a sequence at its end
    // once kept the program reading it, a core busy, deaf to SIGTERM.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a lone ESC", "q\x1b"},
        {"the start of a sequence", "\x1b["},
        {"plain keys", "yn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndedPipe input(c.bytes);
        auto taken = std::async(std::launch::async, [] {
            for (int call = 0; call < 3; ++call)
                terminalTakeStdinBytes(0);
        });
        if (taken.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "still reading the ended pipe after 5 s";
            std::_Exit(1); // the reading thread cannot be stopped
        }
        EXPECT_TRUE(terminalText.stdinAtEnd);
        EXPECT_EQ(terminalText.pendingBytes, "") << "every byte is a key once the pipe has ended";
    }
}

} // namespace

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "codec/platform.h"
#include "gui/window.h"

namespace {

[[noreturn]] void fail(const std::string& text) {
    chirpex::write_stream(STDERR_FILENO, text + "\n");
    std::_Exit(1);
}

int run_cli(const std::vector<std::string>& args) {
    chirpex::Console console;
    chirpex::Status status;
    try {
        status = chirpex::run_command_line(args, console);
    } catch (const std::exception& fault) {
        // Internal faults and exhausted memory: no result exists, so nothing else is printed.
        fail(std::string("internal fault: ") + fault.what());
    }
    chirpex::write_stream(STDERR_FILENO, console.err);
    if (!status) fail("error: " + status.error());
    switch (chirpex::write_stream(STDOUT_FILENO, console.out)) {
        case chirpex::StreamWrite::Written:
        case chirpex::StreamWrite::ReaderGone:
            return 0;  // a reader that left wanted no more
        case chirpex::StreamWrite::Failed:
            fail("error: could not write to standard output");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    chirpex::ignore_broken_pipe_signal();
    if (argc > 1) return run_cli(std::vector<std::string>(argv + 1, argv + argc));
    if (const chirpex::Status status = chirpex::run_window(); !status) fail(status.error());
    // A detached job may still be running: ending here, without static destruction, keeps it
    // from touching what the destructors would free under it.
    std::_Exit(0);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "codec/file_io.h"
#include "codec/out_of_memory.h"
#include "gui/window.h"
#include "program_os.h"

namespace {

// Less than any command needs, checked before the libraries set themselves up: the C++ runtime
// sets memory aside for throwing exceptions and the window's libraries allocate in their
// initialisers, and both abort when that fails.
constexpr std::size_t kLeastMemory = 256 * 1024;

// Ends the program with one line on standard error. The pieces are written as they are: the
// memory to join them may be what ran out.
[[noreturn]] void fail(std::string_view first, std::string_view second = {}) {
    chirpex::write_stream(STDERR_FILENO, first);
    chirpex::write_stream(STDERR_FILENO, second);
    chirpex::write_stream(STDERR_FILENO, "\n");
    // Past every destructor: an output under way would leave its temporary file.
    chirpex::remove_unfinished_outputs();
    std::_Exit(1);
}

bool memory_to_start() {
    void* volatile block = std::malloc(kLeastMemory);  // volatile: the test must really allocate
    std::free(block);
    return block != nullptr;
}

void check_memory_to_start(int /*argc*/, char** /*argv*/, char** /*env*/) {
    if (!memory_to_start()) chirpex::end_out_of_memory();
}

#if defined(__ELF__)
// The executable's pre-initialisers run before those of every library.
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kEarlyCheck)(int, char**, char**) = check_memory_to_start;
#endif

// Runs one front end. Exhausted memory or threads are a state of the machine, not a fault of
// the program, and the user reads which one ran out.
template <class Run>
void guarded(const Run& run) {
    try {
        run();
    } catch (const std::bad_alloc&) {
        chirpex::end_out_of_memory();
    } catch (const std::system_error&) {
        // The only system errors raised are refused thread starts.
        fail("error: could not start a thread");
    } catch (const std::exception& fault) {
        // An internal fault: no result exists, so nothing else is printed.
        fail("internal fault: ", fault.what());
    }
}

void run_cli(const std::vector<std::string>& args) {
    chirpex::Console console;
    const chirpex::Status status = chirpex::run_command_line(args, console);
    chirpex::write_stream(STDERR_FILENO, console.err);
    if (!status) fail("error: ", status.error());
    switch (chirpex::write_stream(STDOUT_FILENO, console.out)) {
        case chirpex::StreamWrite::Written:
        case chirpex::StreamWrite::ReaderGone:
            return;  // a reader that left wanted no more
        case chirpex::StreamWrite::Failed:
            fail("error: could not write to standard output");
    }
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(__ELF__)
    check_memory_to_start(argc, argv, nullptr);
#endif
    chirpex::ignore_broken_pipe_signal();
    chirpex::use_binary_standard_streams();
    std::vector<std::string> args;
    guarded([&] { args = chirpex::program_arguments(argc, argv); });
    if (!args.empty()) {
        guarded([&] { run_cli(args); });
        return 0;
    }
    guarded([] {
        const chirpex::Result<chirpex::WindowEntry> entry = chirpex::window_entry();
        if (!entry) fail("cannot open the window: ", entry.error());
        chirpex::Status status;
        (*entry)(&status);
        if (!status) {
            chirpex::show_window_failure(status.error());
            fail(status.error());
        }
    });
    // A detached job may still be running: ending here, without static destruction, keeps it
    // from touching what the destructors would free under it.
    std::_Exit(0);
}

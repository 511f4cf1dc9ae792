// Operating-system services whose calls differ between platforms.
#pragma once

namespace chirpex {

// The processor count the operating system reports; 0 when it reports none.
unsigned processor_count();

// Lets the console go before the window opens (Windows); elsewhere the terminal stays.
void release_console();

// Lets a write to a closed pipe fail with an error instead of ending the process.
void ignore_broken_pipe_signal();

}  // namespace chirpex

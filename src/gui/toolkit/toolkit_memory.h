// SPDX-License-Identifier: GPL-2.0-or-later
// Where the toolkit's memory comes from.
#pragma once

namespace chirpex::ui {

// Makes the toolkit allocate through a function that ends the program with "error: out of
// memory" when no memory is left. The toolkit writes through every block it is given without
// looking (the font atlas's pixels among them), so a refused allocation would crash the window
// instead. Call before the toolkit makes its first block; calling it again changes nothing.
void use_toolkit_allocator();

}  // namespace chirpex::ui

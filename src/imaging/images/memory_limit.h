// How large an image the layer takes on, from the memory this machine gives the program.
#pragma once

#include <QtGlobal>

namespace imaging {

// The memory the program may use: the machine's physical memory, or less when a control
// group or a resource limit of the process allows less.
qint64 UsableMemoryBytes();

// The largest single image in bytes: a quarter of the usable memory, because a copy holds
// the page as scanned, its adjusted copy and the printer's working set beside the rest of
// the program. The usable memory is read once.
qint64 MaxImageBytes();

// Sets the usable memory in place of the machine's (tests); 0 goes back to the machine's.
void SetUsableMemoryForTests(qint64 bytes);

}  // namespace imaging

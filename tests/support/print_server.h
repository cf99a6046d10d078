// A print server of the test process's own: scripts/private-cups started in a temporary
// folder, its queues and files exported to this process's environment, so that the
// printing tests run side by side, each on a server no other test stops or prints to.
#pragma once

namespace testing_support {

// Starts the server when MIRABO_TEST_PRINT_SERVER is "own" (the suite's printing tests);
// does nothing otherwise. Call first in main, before anything asks libcups for its
// server. A watcher stops the server once the process has ended, however it ends. Ends
// the process with a message when the server does not start.
void StartOwnPrintServerIfAsked();

}  // namespace testing_support

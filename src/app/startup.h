// Program entry: the application object, the four lasting windows in their order, the
// message loop.
#pragma once

namespace app {

int RunProgram(int argc, char** argv);

}  // namespace app

#include "app/startup.h"

#include <QApplication>

namespace app {

int RunProgram(int argc, char** argv)
{
    QApplication a(argc, argv);
    (void)a;
    return 0;
}

}  // namespace app

/*
 * Runs the program and ends the process with its result.
 */
#include "forms/main_window/startup.h"

int main(int argc, char** argv) { app::EndProcess(app::RunProgram(argc, argv)); }

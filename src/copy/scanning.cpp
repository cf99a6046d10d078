// The copy handlers: black and white, reduced colour, colour and the manual copy, the
// scanner selection, the density button and the abort of the density adjustment.
#include "ui/frmmain.h"

void TfrmMain::CopyStartClick(QObject*) {}
void TfrmMain::BitBtn2Click(QObject*) {}
void TfrmMain::BitBtn4Click(QObject*) {}
void TfrmMain::BitBtn7Click(QObject*) {}
void TfrmMain::ConcSetup(QObject*) {}
void TfrmMain::OnBreakDone(QObject*) { CancelRequested = true; }

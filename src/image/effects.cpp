// The effect panel: negative/positive, mirror, mosaic, emboss, blur, outline and reset.
#include "ui/frmmain.h"

void TfrmMain::NPRClick(QObject*) {}
void TfrmMain::RLRClick(QObject*) {}
void TfrmMain::ULRClick(QObject*) {}
void TfrmMain::EmbosButtonClick(QObject*) {}
void TfrmMain::AnFourcseButtonClick(QObject*) {}
void TfrmMain::OutLineButtonClick(QObject*) {}
void TfrmMain::ResetButtonClick(QObject*) {}

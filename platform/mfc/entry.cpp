// The process entry of a program built on the class library without a main of its own:
// the library platform_mfc_main, which such programs link, holds only this.

#include "platform/mfc/mfc.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }

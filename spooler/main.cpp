// The spooler program: its one application object; the class library's entry runs it.
#include "spooler/spooler.h"

CSpoolerApp theApp;

// The class library of the suite's windowed programs, on the window system of platform/win:
// objects with run-time classes, strings and collections (object.h), geometry and drawing
// (dc.h), windows with message maps, controls and dialogs with data exchange (wnd.h), and
// the application object with its message loop (app.h). Programs include this header;
// docs/platform.md ("Class library") describes what it does.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/wnd.h"
#include "platform/mfc/app.h"
#include "platform/mfc/filedlg.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/propsheet.h"

// The process entry of every forms program: the window layer's WinMain runs the program.
// A program of its own main (a test program) never links this object.

#include "forms/layer.h"

int main(int argc, char** argv, char** envp) { return WinMain(argc, argv, envp); }

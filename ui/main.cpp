/*
 * Hands the command line to the start-up and returns its exit status.
 */
#include "ui/startup.h"

int main(int argc, char** argv) { return lv::RunLumivane(argc, argv); }

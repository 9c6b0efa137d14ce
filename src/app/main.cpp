/*
 * Passes the command line on and returns the result as exit status.
 */
#include "app/program_main.h"

int main(int argc, char** argv) { return zarvi::app::program_main(argc, argv); }

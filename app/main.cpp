/*
 * Starts MERIDOR through run_program, whose result becomes the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) { return meridor::run_program(argc, argv, meridor::meridor_program()); }

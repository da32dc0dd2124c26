/*
 * Hands the command line to tw::run, which never returns.
 */
#include "src/lib/startup.hpp"

int main(int argc, char** argv) {
    tw::run(argc, argv);
}

// Kvarnbol: the game, behind its start-up guards.
#include "host/program.h"
#include "host/startup.h"

int main(int, char* argv[])
{
    return host::guardStartup([&] { return host::runProgram(argv); });
}

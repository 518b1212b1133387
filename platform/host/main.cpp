// The executable: the console with the two programs of this system.
#include "host/launcher.h"

int arm9_main(int argc, char **argv);
int arm7_main();

int main(int argc, char **argv)
{
    return host::LauncherMain(argc, argv, arm9_main, arm7_main);
}

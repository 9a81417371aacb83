#include "host_main.h"

int main(int argc, char** argv) {
    return tindrel::host::hostMain(argc, argv);
}

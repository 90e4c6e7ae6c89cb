#include "tools/frhost/cli.h"

#include <iostream>

#if FRHOST_SERVE
#include "tools/frhost/serve/service.h"
#endif

int main(int argc, char** argv) {
#if FRHOST_SERVE
    frhost::setServeCommand(frhost::serve::runServe);
#endif
    return frhost::runCli(argc, argv, std::cout, std::cerr);
}

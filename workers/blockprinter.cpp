#include "workers/blockprinter.h"

#include "devices/printerport.h"

BlockPrinter& BlockPrinter::print(const Bytes& block) {
    if (ok()) {
        status_ = printer_.print(block);
    }
    return *this;
}

BlockPrinter& BlockPrinter::printUnchecked(const Bytes& piece) {
    if (ok()) {
        static_cast<void>(printer_.print(piece));
    }
    return *this;
}

BlockPrinter& BlockPrinter::then(const std::function<Status()>& step) {
    if (ok()) {
        status_ = step();
    }
    return *this;
}

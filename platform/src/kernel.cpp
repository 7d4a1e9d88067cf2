/*
 * Creates the single Kernel; threads racing on the first call get the same one.
 */
#include "kernel.h"

namespace zx::kernel {

Kernel& Kernel::instance() {
    static Kernel* const kernel = new Kernel;
    return *kernel;
}

} // namespace zx::kernel

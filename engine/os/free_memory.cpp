#include "engine/os/free_memory.h"

#include <malloc.h>

namespace formlet {

void ReturnFreeMemory() {
    // Its result says only whether any memory went back; there is nothing to do either way.
    ::malloc_trim(0);
}

}  // namespace formlet

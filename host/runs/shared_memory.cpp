/*
 * Makes an anonymous shared mapping in the constructor and unmaps it in the destructor; a request
 * for zero bytes becomes one, because mmap refuses a length of zero.
 */
#include "shared_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace tarvolin::sweep {

SharedMemory::SharedMemory(std::size_t bytes) : bytes_(bytes == 0 ? 1 : bytes) {
    data_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) {
        throw std::system_error(errno, std::generic_category(),
                                "mmap of " + std::to_string(bytes_) + " shared bytes");
    }
}

SharedMemory::~SharedMemory() {
    ::munmap(data_, bytes_);
}

}  // namespace tarvolin::sweep

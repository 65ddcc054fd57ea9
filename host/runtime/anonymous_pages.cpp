#include "anonymous_pages.h"

#include <sys/mman.h>

#include <new>

namespace tarvolin {

AnonymousPages::AnonymousPages(std::size_t bytes, Sharing sharing)
    : bytes_(bytes == 0 ? 1 : bytes) {
    const int flags =
        MAP_ANONYMOUS | (sharing == Sharing::withForkedChildren ? MAP_SHARED : MAP_PRIVATE);
    data_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, flags, -1, 0);
    // As operator new fails, so that callers that say how much an input needed still can.
    if (data_ == MAP_FAILED) throw std::bad_alloc();
    // Only a request: without huge pages the mapping works as well, forks less quickly.
    if (sharing == Sharing::thisProcess && bytes_ >= anonymousPagesFrom) {
        ::madvise(data_, bytes_, MADV_HUGEPAGE);
    }
}

AnonymousPages::~AnonymousPages() {
    ::munmap(data_, bytes_);
}

}  // namespace tarvolin

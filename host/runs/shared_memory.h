// Memory shared with the processes this one forks afterwards.
//
// What a worker writes there the caller reads in place, with nothing copied
// through a socket. The pages stay the kernel's zero pages until first written,
// so making the mapping costs no zero-filling, a part nobody writes reads as
// zeros, and a fork copies no page tables for it.
#pragma once

#include <cstddef>
#include <memory>

namespace tarvolin::sweep {

class SharedMemory {
  public:
    // At least `bytes` bytes (one page when zero); std::system_error when the
    // mapping cannot be made.
    explicit SharedMemory(std::size_t bytes);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* data() const { return data_; }
    double* doubles() const { return static_cast<double*>(data_); }

  private:
    void* data_;
    std::size_t bytes_;
};

// A mapping for `count` doubles, owned jointly by the arrays made over it.
inline std::shared_ptr<SharedMemory> sharedDoubles(std::size_t count) {
    return std::make_shared<SharedMemory>(count * sizeof(double));
}

}  // namespace tarvolin::sweep

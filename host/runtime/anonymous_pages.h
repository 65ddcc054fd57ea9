// Memory straight from the kernel, page by page.
//
// The pages read as zeros until first written and cost nothing before, so an
// array made over them is never zero-filled by this process. Large private
// mappings ask for huge pages: a fork then copies one page-table entry for
// every 2 MiB instead of one for every 4 KiB, which is most of the cost of
// forking a process that holds large inputs. A shared mapping stays shared
// with the processes forked afterwards: what they write there this process
// reads in place, and a fork copies no page tables for it.
#pragma once

#include <cstddef>
#include <memory>

namespace tarvolin {

class AnonymousPages {
  public:
    enum class Sharing { thisProcess, withForkedChildren };

    // At least `bytes` bytes (one page when zero); std::bad_alloc when the
    // mapping cannot be made.
    AnonymousPages(std::size_t bytes, Sharing sharing);
    ~AnonymousPages();
    AnonymousPages(const AnonymousPages&) = delete;
    AnonymousPages& operator=(const AnonymousPages&) = delete;

    double* doubles() const { return static_cast<double*>(data_); }

  private:
    void* data_;
    std::size_t bytes_;
};

// Arrays at least this large take their elements from AnonymousPages: below
// it, a huge page would not fit and the heap is quicker.
inline constexpr std::size_t anonymousPagesFrom = std::size_t{1} << 21;

// A mapping for `count` doubles, owned jointly by the arrays made over it.
inline std::shared_ptr<AnonymousPages> pagesForDoubles(std::size_t count,
                                                       AnonymousPages::Sharing sharing) {
    return std::make_shared<AnonymousPages>(count * sizeof(double), sharing);
}

}  // namespace tarvolin

#include "tarvolin/host/call_places.h"

#include <array>

#include "tarvolin/host/call_progress.h"

namespace tarvolin {
namespace {

constexpr Role multiplicand = Role::multiplicand;
constexpr Role product = Role::product;
constexpr Role sum = Role::sum;

constexpr CallStep realSteps[] = {
    {multiplicand, true, "s entering k*s"},  {product, true, "k*s"},  {sum, true, "f + k*s"},
    {multiplicand, false, "f entering h*f"}, {product, false, "h*f"}, {sum, false, "s + h*f"},
};

// A complex product a*b quantizes re(b), im(b), then re(a)re(b), im(a)im(b),
// their difference, re(a)im(b), im(a)re(b) and their sum; a complex sum its
// real part, then its imaginary part.
constexpr CallStep complexSteps[] = {
    {multiplicand, true, "re(s) entering k*s"},
    {multiplicand, true, "im(s) entering k*s"},
    {product, true, "re(k)*re(s)"},
    {product, true, "im(k)*im(s)"},
    {sum, true, "re(k*s)"},
    {product, true, "re(k)*im(s)"},
    {product, true, "im(k)*re(s)"},
    {sum, true, "im(k*s)"},
    {sum, true, "re(f + k*s)"},
    {sum, true, "im(f + k*s)"},
    {multiplicand, false, "re(f) entering h*f"},
    {multiplicand, false, "im(f) entering h*f"},
    {product, false, "re(h)*re(f)"},
    {product, false, "im(h)*im(f)"},
    {sum, false, "re(h*f)"},
    {product, false, "re(h)*im(f)"},
    {product, false, "im(h)*re(f)"},
    {sum, false, "im(h*f)"},
    {sum, false, "re(s + h*f)"},
    {sum, false, "im(s + h*f)"},
};

}  // namespace

std::span<const CallStep> stageCalls(bool complexKernel) {
    if (complexKernel) return complexSteps;
    return realSteps;
}

bool usesComplexKernel(const HostArray& coefficients, const HostArray& data,
                       const HostArray& states) {
    return haIsComplex(&coefficients) || haIsComplex(&data) || haIsComplex(&states);
}

std::uint64_t generalPathCalls(bool complexKernel, std::size_t stages, std::size_t samples,
                               std::size_t channels) {
    return static_cast<std::uint64_t>(stageCalls(complexKernel).size()) * stages * samples *
           channels;
}

CallMap::CallMap(bool complexKernel, std::size_t stages, std::size_t samples,
                 const std::array<bool, roleCount>& serves)
    : steps_(stageCalls(complexKernel)), stages_(stages), samples_(samples) {
    for (std::size_t at = 0; at < steps_.size(); ++at) {
        if (serves[static_cast<std::size_t>(steps_[at].role)]) mine_[perStage_++] = at;
    }
}

std::optional<CallPlace> CallMap::place(std::size_t index) const {
    if (perStage_ == 0 || stages_ == 0 || samples_ == 0) return std::nullopt;
    CallPlace place;
    place.call = mine_[index % perStage_];
    place.step = steps_[place.call];
    std::size_t stageCall = index / perStage_;
    place.stage = stageCall % stages_;
    std::size_t sampleCall = stageCall / stages_;
    place.sample = sampleCall % samples_;
    place.channel = sampleCall / samples_;
    return place;
}

}  // namespace tarvolin

#include "operation_recorder.h"

#include <gmp.h>
#include <mpfr.h>

#include <stdexcept>

#include "tarvolin/number/access.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::vectors {
namespace {

class RecordingQuantizer final : public Quantizer {
  public:
    RecordingQuantizer(std::shared_ptr<Quantizer> inner, OperationRecorder& recorder,
                       std::size_t object)
        : Quantizer(inner->className(), inner->precision()),
          inner_(std::move(inner)),
          recorder_(recorder),
          object_(object) {
        counter_ = inner_->counter();
    }

    void quantize(number& value) override {
        recorder_.before(object_, value);
        inner_->quantize(value);
        counter_ = inner_->counter();
        recorder_.after(value);
    }

    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }

  private:
    std::shared_ptr<Quantizer> inner_;
    OperationRecorder& recorder_;
    std::size_t object_;
};

// RAII owners of the GMP and MPFR values a conversion needs.
struct Exact {
    explicit Exact(mpfr_prec_t bits) { mpfr_init2(value, bits); }
    ~Exact() { mpfr_clear(value); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    mpfr_t value;
};
struct Integer {
    Integer() { mpz_init(value); }
    ~Integer() { mpz_clear(value); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_t value;
};

}  // namespace

std::string exactCodeText(const number& value, long fraction) {
    const auto bits = static_cast<mpfr_prec_t>(numberAccess::exactBits(value));
    Exact exact(std::max<mpfr_prec_t>(bits, MPFR_PREC_MIN));
    numberAccess::get(exact.value, value);
    if (mpfr_nan_p(exact.value)) return "nan";
    if (mpfr_inf_p(exact.value)) return mpfr_signbit(exact.value) ? "-inf" : "inf";
    mpfr_mul_2si(exact.value, exact.value, fraction, MPFR_RNDN);
    if (!mpfr_integer_p(exact.value)) {
        throw std::logic_error("a quantizer's input is not a multiple of 2^-" +
                               std::to_string(fraction));
    }
    Integer code;
    mpfr_get_z(code.value, exact.value, MPFR_RNDN);
    std::string text(mpz_sizeinbase(code.value, 16) + 2, '\0');
    mpz_get_str(text.data(), 16, code.value);
    text.resize(text.find('\0'));
    return text;
}

struct OperationRecorder::Watched {
    std::shared_ptr<Quantizer> inner;
    std::shared_ptr<RecordingQuantizer> quantizer;
    HostArrayPtr array;
    std::array<bool, roleCount> serves{};
    std::optional<CallMap> map;
    std::size_t calls = 0;  // in the current plug-in call
};

OperationRecorder::OperationRecorder(const QuantizerInputs& quantizers, bool complexKernel,
                                     std::size_t stages,
                                     const std::array<long, roleCount>& fractions)
    : fractions_(fractions), complexKernel_(complexKernel), stages_(stages) {
    for (std::size_t role = 0; role < roleCount; ++role) {
        inputs_[role] = quantizers[role];
        auto inner = std::dynamic_pointer_cast<Quantizer>(haGetObject(quantizers[role]));
        if (!inner) continue;
        // One wrapper per distinct object, so that one object in two roles
        // stays one object.
        std::size_t object = 0;
        while (object < watched_.size() && watched_[object]->inner != inner) ++object;
        if (object == watched_.size()) {
            auto entry = std::make_unique<Watched>();
            entry->inner = inner;
            entry->quantizer = std::make_shared<RecordingQuantizer>(inner, *this, object);
            entry->array.reset(
                haCreateObjectArray(entry->quantizer, entry->quantizer->className().c_str()));
            watched_.push_back(std::move(entry));
        }
        watched_[object]->serves[role] = true;
        inputs_[role] = watched_[object]->array.get();
    }
    beginCall(0, 0);
}

OperationRecorder::~OperationRecorder() = default;

void OperationRecorder::beginCall(std::size_t firstSample, std::size_t samples) {
    firstSample_ = firstSample;
    for (auto& entry : watched_) {
        entry->map.emplace(complexKernel_, stages_, samples, entry->serves);
        entry->calls = 0;
    }
}

void OperationRecorder::before(std::size_t object, const number& value) {
    Watched& entry = *watched_[object];
    std::optional<CallPlace> place = entry.map->place(entry.calls++);
    pending_ = place.has_value();
    if (!place) return;
    place->sample += firstSample_;
    const long fraction = fractions_[static_cast<std::size_t>(place->step.role)];
    operations_.push_back({*place, exactCodeText(value, fraction), 0.0});
}

void OperationRecorder::after(const number& value) {
    if (pending_) operations_.back().after = value.todouble();
    pending_ = false;
}

}  // namespace tarvolin::vectors

/*
 * Runs a block of samples through a lattice filter in MPFR arithmetic and adds up what the
 * quantizers count. Roles holds one Role each for multiplicands, products and sums, and quantize
 * rounds a number in place by its Role's format. Both mpfrLattice overloads load states and
 * coefficients from doubles, push the samples through the stages one at a time, then round the
 * outputs and final states back to double. All working numbers share one precision and are reused
 * between stages, so a swap can replace a copy wherever the old content is no longer needed.
 */
#include "mpfr_lattice.h"

#include <mpfr.h>

#include <cstddef>
#include <vector>

namespace bench {
namespace {

// One role's format with its constants and scratch, set up once per run.
struct Role {
    // Both numbers are initialised for every kind because the destructor clears both; trim gets
    // the minimum precision where the kind does not use it. The format is held by reference, so
    // the MpfrQuantization must outlive the Role.
    Role(const MpfrFormat& f, long precision) : format(f) {
        mpfr_init2(maxFinite, precision);
        mpfr_init2(trim, format.kind == MpfrFormat::Kind::trim ? format.bits : MPFR_PREC_MIN);
        if (format.kind == MpfrFormat::Kind::floating) {
            bias = (1l << (format.exponent - 1)) - 1;
            // (2 - 2^-M) * 2^bias
            mpfr_set_ui_2exp(maxFinite, 1, bias + 1, MPFR_RNDN);
            // One step below 2^(bias + 1) is a run of ones at the working precision, and cutting
            // it toward zero to M + 1 bits leaves the largest finite value. With E = 5 and M = 10,
            // bias is 15 and 65536 becomes 65504; rounding to nearest would go back up to 65536.
            mpfr_nextbelow(maxFinite);
            mpfr_prec_round(maxFinite, format.mantissa + 1, MPFR_RNDZ);
        }
    }
    ~Role() {
        mpfr_clear(maxFinite);
        mpfr_clear(trim);
    }
    // An mpfr_t points to allocated digits, so a memberwise copy would lead to the same memory
    // being cleared twice.
    Role(const Role&) = delete;
    Role& operator=(const Role&) = delete;

    const MpfrFormat& format;
    long bias = 0;
    mpfr_t maxFinite;
    mpfr_t trim;
};

// Quantizes v in place; returns what the quantizer counts for this value.
inline MpfrCount quantize(mpfr_ptr v, Role& role) {
    const MpfrFormat& format = role.format;
    switch (format.kind) {
        case MpfrFormat::Kind::fixed: {
            MpfrCount overflow = 0;
            if (mpfr_nan_p(v)) {
                // NaN has no code: it becomes +0 and counts as one overflow.
                mpfr_set_zero(v, 1);
                return 1;
            }
            if (mpfr_inf_p(v)) {
                overflow = 1;
                const bool positive = mpfr_sgn(v) > 0;
                // Saturation values are built in code units, 32767 or -32768 for W = 16, and
                // scaled back below like any other code. The upper one needs W - 1 bits of
                // precision to be exact.
                mpfr_set_si_2exp(v, positive ? 1 : -1, format.word - 1, MPFR_RNDN);
                if (positive) mpfr_sub_ui(v, v, 1, MPFR_RNDN);
            } else {
                mpfr_mul_2si(v, v, format.fraction, MPFR_RNDN);
                // After scaling by 2^F one code is one unit. The range is tested after rounding
                // because rounding can itself reach the bound: with W = 16, 32767.5 becomes 32768
                // and saturates to 32767, while 32767.4 becomes 32767 uncounted. The lower test is
                // strict since -32768 is a code.
                mpfr_round(v, v);
                if (mpfr_cmp_si_2exp(v, 1, format.word - 1) >= 0) {
                    overflow = 1;
                    mpfr_set_si_2exp(v, 1, format.word - 1, MPFR_RNDN);
                    mpfr_sub_ui(v, v, 1, MPFR_RNDN);
                } else if (mpfr_cmp_si_2exp(v, -1, format.word - 1) < 0) {
                    overflow = 1;
                    mpfr_set_si_2exp(v, -1, format.word - 1, MPFR_RNDN);
                }
            }
            if (mpfr_zero_p(v)) {
                // A small negative value rounds to -0, which fixed point cannot tell from +0, so
                // the sign is dropped.
                mpfr_set_zero(v, 1);
            } else {
                mpfr_mul_2si(v, v, -format.fraction, MPFR_RNDN);
            }
            return overflow;
        }
        case MpfrFormat::Kind::floating: {
            // Zeros, infinities and NaN pass unchanged and uncounted; only regular numbers have an
            // exponent to read below.
            if (!mpfr_regular_p(v)) return 0;
            // MPFR's significands lie in [1/2, 1), so one less than its exponent gives 2^binade <=
            // |v|. Raising the binade to 1 - bias fixes the spacing below the smallest normal
            // number, which yields the subnormals: with E = 5 and M = 10 it never goes under
            // 2^-24.
            long binade = static_cast<long>(mpfr_get_exp(v)) - 1;
            if (binade < 1 - role.bias) binade = 1 - role.bias;
            const long quantum = binade - format.mantissa;
            mpfr_mul_2si(v, v, -quantum, MPFR_RNDN);
            mpfr_rint(v, v, MPFR_RNDN);
            mpfr_mul_2si(v, v, quantum, MPFR_RNDN);
            // Compared after rounding, which may carry into the next binade: with E = 5 and M =
            // 10, 65520 is 2047.5 quanta of 32, ties to 2048 and gives 65536, hence infinity;
            // 65519 comes down to 65504.
            if (mpfr_cmpabs(v, role.maxFinite) > 0) {
                mpfr_set_inf(v, mpfr_sgn(v));
                return 1;
            }
            return 0;
        }
        case MpfrFormat::Kind::trim:
            // mpfr_set returns 0 when the copy is exact, so only changed values count. The copy
            // back loses nothing, as a change implies that trim has fewer bits than v.
            if (mpfr_set(role.trim, v, MPFR_RNDN) == 0) return 0;
            mpfr_set(v, role.trim, MPFR_RNDN);
            return 1;
        case MpfrFormat::Kind::exact:
            return 1;
    }
    return 0;
}

// The three roles of a run.
struct Roles {
    explicit Roles(const MpfrQuantization& q)
        : multiplicand(q.multiplicand, q.precision),
          product(q.product, q.precision),
          sum(q.sum, q.precision) {}
    Role multiplicand;
    Role product;
    Role sum;
};

// Owned mpfr_t values of one precision.
class Values {
  public:
    Values(std::size_t count, long precision) : values_(count) {
        for (auto& v : values_) mpfr_init2(v.value, precision);
    }
    ~Values() {
        for (auto& v : values_) mpfr_clear(v.value);
    }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    mpfr_ptr operator[](std::size_t i) { return values_[i].value; }

  private:
    // An array type such as mpfr_t cannot be a vector element by itself, hence the wrapper.
    struct Value {
        mpfr_t value;
    };
    std::vector<Value> values_;
};

}  // namespace

MpfrCount mpfrLattice(Structure structure, std::span<double> y, std::span<double> states,
                      std::span<const double> k, std::span<const double> x,
                      const MpfrQuantization& q) {
    const std::size_t m = k.size();
    Values s(m, q.precision), c(m, q.precision), w(6, q.precision);
    Roles r(q);
    // These pointers stay valid because Values never resizes its vector; mpfr_swap exchanges
    // contents, not the pointers held here.
    mpfr_ptr f = w[0], g = w[1], fi = w[2], t = w[3], mult = w[4], prod = w[5];
    for (std::size_t i = 0; i < m; ++i) {
        mpfr_set_d(s[i], states[i], MPFR_RNDN);
        mpfr_set_d(c[i], k[i], MPFR_RNDN);
    }
    MpfrCount count = 0;
    // out = addend + coefficient * signal (minus, with `subtract`), the
    // multiplicand, the product and the sum quantized.
    auto path = [&](mpfr_ptr out, mpfr_srcptr addend, mpfr_srcptr coefficient, mpfr_srcptr signal,
                    bool subtract) {
        // The signal is copied first since quantize works in place and the caller still needs it
        // unquantized. `out` may be the same number as `addend`, because the product is finished
        // in prod before `out` is written.
        mpfr_set(mult, signal, MPFR_RNDN);
        count += quantize(mult, r.multiplicand);
        mpfr_mul(prod, coefficient, mult, MPFR_RNDN);
        count += quantize(prod, r.product);
        if (subtract) {
            mpfr_sub(out, addend, prod, MPFR_RNDN);
        } else {
            mpfr_add(out, addend, prod, MPFR_RNDN);
        }
        count += quantize(out, r.sum);
    };
    for (std::size_t n = 0; n < x.size(); ++n) {
        if (structure == Structure::analysis) {
            mpfr_set_d(g, x[n], MPFR_RNDN);
            mpfr_set(f, g, MPFR_RNDN);
            for (std::size_t i = 0; i < m; ++i) {
                // The swaps leave the incoming forward value in fi, the backward value delayed by
                // one sample in t, and the new backward value in s[i] for the next sample. What f
                // and g then hold is stale and gets overwritten by the two calls. With one
                // coefficient 0.5, zero state and exact formats, inputs 1, 0 give 1, 0.5.
                mpfr_swap(fi, f);
                mpfr_swap(t, s[i]);
                mpfr_swap(s[i], g);
                path(f, fi, c[i], t, false);
                path(g, t, c[i], fi, false);
            }
        } else {
            mpfr_set_d(f, x[n], MPFR_RNDN);
            // Synthesis runs from the last stage down, and the backward path uses the f just
            // computed. Stage i writes s[i + 1] only after stage i + 1 has read it, so each stage
            // sees the previous sample's state. With one coefficient 0.5 and zero state, inputs 1,
            // 0, 0 give 1, -0.5, 0.25 in exact formats.
            for (std::size_t i = m; i-- > 0;) {
                path(f, f, c[i], s[i], true);
                path(g, s[i], c[i], f, false);
                // The last stage's g has no state to go to, yet its quantizations are counted all
                // the same.
                if (i + 1 < m) mpfr_swap(s[i + 1], g);
            }
            if (m > 0) mpfr_set(s[0], f, MPFR_RNDN);
        }
        y[n] = mpfr_get_d(f, MPFR_RNDN);
    }
    // States wider than 53 bits are rounded here, so a signal split over several calls need not
    // match a single long call.
    for (std::size_t i = 0; i < m; ++i) states[i] = mpfr_get_d(s[i], MPFR_RNDN);
    return count;
}

MpfrCount mpfrLattice(Structure structure, std::span<std::complex<double>> y,
                      std::span<std::complex<double>> states,
                      std::span<const std::complex<double>> k,
                      std::span<const std::complex<double>> x, bool conjugate,
                      const MpfrQuantization& q) {
    const std::size_t m = k.size();
    // Real parts at even indices, imaginary parts at odd ones.
    Values s(2 * m, q.precision), c(2 * m, q.precision), h(2 * m, q.precision);
    Values w(14, q.precision);
    Roles r(q);
    mpfr_ptr fr = w[0], fim = w[1], gr = w[2], gim = w[3], fir = w[4], fii = w[5], tr = w[6],
             ti = w[7], mr = w[8], mi = w[9], p1 = w[10], p2 = w[11], p3 = w[12], p4 = w[13];
    for (std::size_t i = 0; i < m; ++i) {
        mpfr_set_d(s[2 * i], states[i].real(), MPFR_RNDN);
        mpfr_set_d(s[2 * i + 1], states[i].imag(), MPFR_RNDN);
        mpfr_set_d(c[2 * i], k[i].real(), MPFR_RNDN);
        mpfr_set_d(c[2 * i + 1], k[i].imag(), MPFR_RNDN);
        // h is the backward path's coefficient, prepared once so that the sample loop needs no
        // test of `conjugate`.
        mpfr_set(h[2 * i], c[2 * i], MPFR_RNDN);
        if (conjugate) {
            mpfr_neg(h[2 * i + 1], c[2 * i + 1], MPFR_RNDN);
        } else {
            mpfr_set(h[2 * i + 1], c[2 * i + 1], MPFR_RNDN);
        }
    }
    MpfrCount count = 0;
    // (outReal, outImag) = quantized (ar + i ai) * (br + i bi), then each part
    // added to (addReal, addImag) (subtracted from it, with `subtract`) and
    // quantized as a sum.
    auto stage = [&](mpfr_ptr outReal, mpfr_ptr outImag, mpfr_srcptr ar, mpfr_srcptr ai,
                     mpfr_srcptr br, mpfr_srcptr bi, mpfr_srcptr addReal, mpfr_srcptr addImag,
                     bool subtract) {
        // Each call makes 2 multiplicand, 4 product and 4 sum quantizations. With exact formats it
        // thus adds 10 to the count, and a lattice stage, being two calls, adds 20 per sample.
        mpfr_set(mr, br, MPFR_RNDN);
        mpfr_set(mi, bi, MPFR_RNDN);
        count += quantize(mr, r.multiplicand);
        count += quantize(mi, r.multiplicand);
        mpfr_mul(p1, ar, mr, MPFR_RNDN);
        mpfr_mul(p2, ai, mi, MPFR_RNDN);
        mpfr_mul(p3, ar, mi, MPFR_RNDN);
        mpfr_mul(p4, ai, mr, MPFR_RNDN);
        count += quantize(p1, r.product);
        count += quantize(p2, r.product);
        mpfr_sub(p1, p1, p2, MPFR_RNDN);
        count += quantize(p1, r.sum);
        count += quantize(p3, r.product);
        count += quantize(p4, r.product);
        mpfr_add(p3, p3, p4, MPFR_RNDN);
        count += quantize(p3, r.sum);
        // Both parts of the product are complete before either output is written, which lets
        // synthesis pass fr and fim as addend and output at once.
        if (subtract) {
            mpfr_sub(outReal, addReal, p1, MPFR_RNDN);
        } else {
            mpfr_add(outReal, addReal, p1, MPFR_RNDN);
        }
        count += quantize(outReal, r.sum);
        if (subtract) {
            mpfr_sub(outImag, addImag, p3, MPFR_RNDN);
        } else {
            mpfr_add(outImag, addImag, p3, MPFR_RNDN);
        }
        count += quantize(outImag, r.sum);
    };
    for (std::size_t n = 0; n < x.size(); ++n) {
        if (structure == Structure::analysis) {
            mpfr_set_d(gr, x[n].real(), MPFR_RNDN);
            mpfr_set_d(gim, x[n].imag(), MPFR_RNDN);
            mpfr_set(fr, gr, MPFR_RNDN);
            mpfr_set(fim, gim, MPFR_RNDN);
            for (std::size_t i = 0; i < m; ++i) {
                // Same exchange as in the real lattice, for both parts: old states move to tr and
                // ti before the new backward value takes their place.
                mpfr_swap(fir, fr);
                mpfr_swap(fii, fim);
                mpfr_swap(tr, s[2 * i]);
                mpfr_swap(ti, s[2 * i + 1]);
                mpfr_swap(s[2 * i], gr);
                mpfr_swap(s[2 * i + 1], gim);
                stage(fr, fim, c[2 * i], c[2 * i + 1], tr, ti, fir, fii, false);
                stage(gr, gim, h[2 * i], h[2 * i + 1], fir, fii, tr, ti, false);
            }
        } else {
            mpfr_set_d(fr, x[n].real(), MPFR_RNDN);
            mpfr_set_d(fim, x[n].imag(), MPFR_RNDN);
            for (std::size_t i = m; i-- > 0;) {
                stage(fr, fim, c[2 * i], c[2 * i + 1], s[2 * i], s[2 * i + 1], fr, fim, true);
                stage(gr, gim, h[2 * i], h[2 * i + 1], fr, fim, s[2 * i], s[2 * i + 1], false);
                // State i + 1 was read by the stage before this one in the loop, so it can be
                // replaced now.
                if (i + 1 < m) {
                    mpfr_swap(s[2 * i + 2], gr);
                    mpfr_swap(s[2 * i + 3], gim);
                }
            }
            if (m > 0) {
                mpfr_set(s[0], fr, MPFR_RNDN);
                mpfr_set(s[1], fim, MPFR_RNDN);
            }
        }
        y[n] = {mpfr_get_d(fr, MPFR_RNDN), mpfr_get_d(fim, MPFR_RNDN)};
    }
    for (std::size_t i = 0; i < m; ++i) {
        states[i] = {mpfr_get_d(s[2 * i], MPFR_RNDN), mpfr_get_d(s[2 * i + 1], MPFR_RNDN)};
    }
    return count;
}

}  // namespace bench

// Quantizers as Python objects.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>

#include <tarvolin/host/arrays.h>
#include <tarvolin/platform/quantizer.h>

#include "typed_argument.h"

namespace tarvolin::python {

namespace py = pybind11;

// One host quantizer and the one object array that carries it to the plug-in.
// Passing the same Python object in two roles hands the plug-in the same host
// array twice, so the plug-in sees one object in both.
class PythonQuantizer {
  public:
    explicit PythonQuantizer(std::shared_ptr<Quantizer> quantizer);

    // The format and the precision never change; what the quantizer counts
    // does, while a call on another thread uses it. So the counts are read,
    // cleared and added to while no plug-in call runs, waiting for one without
    // the GIL.
    const Quantizer& quantizer() const { return *quantizer_; }
    Quantizer& quantizer() { return *quantizer_; }
    struct Reading {
        std::int32_t counter;
        QuantizerStats stats;
    };
    Reading read() const;
    void reset();
    const HostArray* hostArray() const { return array_.get(); }

    // Quantizes every element as the plug-in would quantize a value it holds at
    // this quantizer's precision: a complex element real part first. Counts
    // like any other use. The result has the shape of the input.
    py::array quantize(py::handle values);

    std::string repr() const;

  private:
    std::shared_ptr<Quantizer> quantizer_;
    HostArrayPtr array_;
};

// A new quantizer of the SPEC string `spec`; a TypeError or ValueError names
// the argument `name`.
PythonQuantizer quantizerFromSpec(py::handle spec, const char* name);

// Adds the Quantizer class, the four kinds and the presets to the module.
void bindQuantizers(py::module_& module);

}  // namespace tarvolin::python

// One call of the installed plug-in through the installed host library: a
// one-stage lattice with coefficient 0.5 over an impulse, with q15 products;
// then a sweep of one point over the same inputs.
#include <tarvolin/host/arrays.h>
#include <tarvolin/host/lattice_call.h>
#include <tarvolin/host/loader.h>
#include <tarvolin/host/quantizer_spec.h>
#include <tarvolin/host/sweep.h>
#include <tarvolin/version.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

HostArrayPtr column(const std::vector<double>& values) {
    HostArrayPtr array = makeDoubleArray({values.size(), 1}, false);
    for (std::size_t i = 0; i < values.size(); ++i) array->realData[i] = values[i];
    return array;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "consumer: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main() try {
    if (std::strcmp(TARVOLIN_VERSION, EXPECTED_VERSION) != 0) {
        return fail(std::string("version.h says ") + TARVOLIN_VERSION);
    }
#ifdef PLUGIN_PATH
    // The package's plug-in target is the file the host finds beside itself.
    if (!std::filesystem::equivalent(PLUGIN_PATH, defaultPluginPath())) {
        return fail("tarvolin::plugin is " + std::string(PLUGIN_PATH) + ", the host finds " +
                    defaultPluginPath());
    }
#endif
    Plugin plugin(defaultPluginPath());

    std::vector<HostArrayPtr> owned;
    owned.push_back(column({0.5}));
    owned.push_back(column({1.0, 0.0, 0.0}));
    owned.push_back(column({0.0, 0.0}));
    std::vector<const HostArray*> inputs;
    for (const auto& array : owned) inputs.push_back(array.get());
    const char* specs[] = {"exact", "exact", "exact", "exact", "q15", "exact"};
    for (const char* spec : specs) {
        const auto quantizer = tarvolin::makeQuantizer(std::string_view(spec));
        owned.push_back(
            HostArrayPtr(haCreateObjectArray(quantizer, quantizer->className().c_str())));
        inputs.push_back(owned.back().get());
    }

    const std::vector<HostArrayPtr> outputs = plugin.call(2, inputs);
    if (outputs.size() != 2 || haGetNumberOfElements(outputs[0].get()) != 3) {
        return fail("unexpected outputs");
    }
    std::string y;
    for (std::size_t i = 0; i < 3; ++i) y += std::to_string(outputs[0]->realData[i]) + " ";
    std::printf("tarvolin %s: y = %s\n", TARVOLIN_VERSION, y.c_str());
    // The impulse response of this one-stage lattice, as the command gives it.
    const double expected[] = {1.0, 0.5, 0.0};
    for (std::size_t i = 0; i < 3; ++i) {
        if (outputs[0]->realData[i] != expected[i]) return fail("y = " + y);
    }

    // The same run as the one point of a sweep: since the call above gave the
    // exact response, the point's error is zero, and q15 alone adds 16 bits.
    namespace sweep = tarvolin::sweep;
    sweep::RoleTexts names;
    sweep::RoleTexts templates;
    for (std::size_t role = 0; role < sweep::sweepRoles; ++role) {
        names[role] = "role " + std::to_string(role);
        templates[role] = specs[role];
    }
    const sweep::SweepPlan plan = sweep::planSweep(names, templates, {});
    tarvolin::LatticeInputs lattice{column({0.5}), column({1.0, 0.0, 0.0}), column({0.0, 0.0})};
    const sweep::SweepResult result = sweep::runSweep(plugin, lattice, plan, {1, {}, false, {}});
    if (plan.points.size() != 1 || plan.points[0].totalBits != 16 || result.rows.size() != 1) {
        return fail("unexpected sweep plan or rows");
    }
    const sweep::PointMeasures& measures = result.rows[0].second;
    std::printf("sweep: snr %g dB, max abs error %g\n", measures.snrDb, measures.maxAbsError);
    if (!std::isinf(measures.snrDb) || measures.maxAbsError != 0.0 || measures.overflows != 0) {
        return fail("unexpected sweep measures");
    }
    return 0;
} catch (const std::exception& error) {
    return fail(error.what());
}

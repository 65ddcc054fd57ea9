#include "synthesized_cost.h"

#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvolin/host/lattice_area.h"
#include "tarvolin/host/lattice_rtl.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/worker_pool.h"

namespace tarvolin::sweep {
namespace {

// The format a role quantizes to, its same:ROLE followed to the role that has
// one (the plan has checked that the chain ends).
QuantizerSpec formatOf(const SweepPoint& point, Role role) {
    RoleSpec parsed = parseRoleSpec(point.specs[static_cast<std::size_t>(role)]);
    while (parsed.same) parsed = parseRoleSpec(point.specs[static_cast<std::size_t>(*parsed.same)]);
    return parsed.spec;
}

// The hardware of a point: a GridError names the point and the role the
// generator refuses. The host hands the samples over unrounded, so the
// hardware takes them in the widest word its datapath holds, the sum's.
rtl::LatticeDesign designOf(const SweepPlan& plan, std::size_t p, const LatticeShape& shape,
                            Structure structure) {
    const SweepPoint& point = plan.points[p];
    auto refused = [&](const std::string& why) {
        return GridError(pointName(plan, p) + ": " + why);
    };
    if (!point.coefficientSpec) {
        throw refused(
            "the coefficients have no format; the hardware multiplies by their codes, so give "
            "them a fixed-point one");
    }
    rtl::LatticeDesign design;
    design.coefficients = parseQuantizerSpec(*point.coefficientSpec);
    design.multiplicand = formatOf(point, Role::multiplicand);
    design.product = formatOf(point, Role::product);
    design.sum = formatOf(point, Role::sum);
    design.input = design.sum;
    design.stages = shape.stages > INT_MAX ? INT_MAX : static_cast<int>(shape.stages);
    design.structure = structure;
    design.variant = rtl::variantNamed(std::string(1, shape.variant)).value_or(rtl::Variant::E);
    try {
        rtl::checkDesign(design);
    } catch (const rtl::DesignError& error) {
        std::string why = error.what();
        // The samples' format is the sum's: what is wrong with it is the sum's.
        if (why.starts_with("input: ")) {
            for (std::size_t at = why.find("input"); at != std::string::npos;
                 at = why.find("input", at)) {
                why.replace(at, 5, "sum");
            }
        }
        throw refused(why);
    }
    return design;
}

// What makes two designs the same hardware.
std::string designKey(const rtl::LatticeDesign& design) {
    std::string key;
    for (const QuantizerSpec* spec :
         {&design.coefficients, &design.multiplicand, &design.product, &design.sum}) {
        key += formatQuantizerSpec(*spec) + ' ';
    }
    return key + std::to_string(design.stages) + ' ' +
           std::string(structureName(design.structure)) + ' ' + rtl::variantLetter(design.variant);
}

// yosys's counts of the designs this process has synthesized, by designKey.
std::mutex cacheLock;
std::map<std::string, std::uint64_t>& cellCache() {
    static std::map<std::string, std::uint64_t> cells;
    return cells;
}

}  // namespace

void synthesizeCosts(SweepPlan& plan, const LatticeShape& shape, const CostOptions& options) {
    std::vector<std::string> keys;
    std::map<std::string, rtl::LatticeDesign> missing;
    {
        std::vector<rtl::LatticeDesign> designs;
        for (std::size_t p = 0; p < plan.points.size(); ++p) {
            designs.push_back(designOf(plan, p, shape, options.structure));
            keys.push_back(designKey(designs.back()));
        }
        std::lock_guard<std::mutex> lock(cacheLock);
        for (std::size_t p = 0; p < keys.size(); ++p) {
            if (!cellCache().contains(keys[p])) missing.emplace(keys[p], designs[p]);
        }
    }
    if (!missing.empty()) {
        if (!rtl::yosysOnPath()) throw rtl::YosysMissing();
        std::vector<const std::pair<const std::string, rtl::LatticeDesign>*> tasks;
        for (const auto& entry : missing) tasks.push_back(&entry);
        std::vector<std::string> counts;
        try {
            counts = runTasks(tasks.size(),
                              [&](std::size_t i) {
                                  return std::to_string(rtl::synthesizedCells(tasks[i]->second));
                              },
                              {options.jobs, {}});
        } catch (const TaskFailure& failure) {
            throw rtl::AreaError(failure.what());
        }
        std::lock_guard<std::mutex> lock(cacheLock);
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            cellCache()[tasks[i]->first] = std::stoull(counts[i]);
        }
    }
    std::lock_guard<std::mutex> lock(cacheLock);
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        plan.points[p].cost = HardwareCost{};
        plan.points[p].cost.synthesizedCells = cellCache().at(keys[p]);
    }
    plan.costKind = CostKind::yosys;
}

}  // namespace tarvolin::sweep

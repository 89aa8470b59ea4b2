#include "windselection.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string_view>
#include <utility>

namespace degrib {

WindSelection selectWindFields(std::span<const WindFieldKey> fields)
{
    // The newest run of each valid time that gives both components: its U
    // and V are kept as a pair, since a U of one run and a V of another are
    // no wind, and winds along a grid's axes are turned with their own pair.
    std::map<std::pair<std::string_view, std::string_view>, unsigned> components; // (valid, ref)
    for (const WindFieldKey &field : fields)
        components[{field.valid, field.ref}] |= field.component == WindComponent::U ? 1u : 2u;
    std::map<std::string_view, std::string_view> pairRun; // valid -> ref
    for (const auto &[time, given] : components)
        if (given == 3u)
            pairRun[time.first] = time.second; // the refs of a valid time come in rising order

    std::vector<std::size_t> sorted(fields.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t(0));
    // Within one component and valid time the newest run comes first; the
    // stable sort keeps the order read among fields of the same run.
    std::stable_sort(sorted.begin(), sorted.end(), [&fields](std::size_t a, std::size_t b) {
        const WindFieldKey &x = fields[a];
        const WindFieldKey &y = fields[b];
        if (x.valid != y.valid)
            return x.valid < y.valid;
        if (x.component != y.component)
            return x.component == WindComponent::U;
        return x.ref > y.ref;
    });
    WindSelection selection;
    selection.replacedBy.resize(fields.size());
    for (std::size_t begin = 0; begin < sorted.size();) {
        const WindFieldKey &first = fields[sorted[begin]];
        std::size_t end = begin + 1;
        while (end < sorted.size() && fields[sorted[end]].valid == first.valid
               && fields[sorted[end]].component == first.component)
            ++end;
        // Without a run that gives both, each component's newest run.
        std::size_t kept = sorted[begin];
        if (const auto run = pairRun.find(first.valid); run != pairRun.end())
            kept = *std::find_if(sorted.begin() + std::ptrdiff_t(begin), sorted.begin() + std::ptrdiff_t(end),
                                 [&](std::size_t field) { return fields[field].ref == run->second; });
        selection.order.push_back(kept);
        for (std::size_t k = begin; k < end; ++k)
            if (sorted[k] != kept)
                selection.replacedBy[sorted[k]] = kept;
        begin = end;
    }
    return selection;
}

} // namespace degrib

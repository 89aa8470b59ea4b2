#include "windselection.h"

#include <algorithm>
#include <numeric>

namespace degrib {

WindSelection selectWindFields(std::span<const WindFieldKey> fields)
{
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
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const std::size_t field = sorted[k];
        const bool sameAsKept = !selection.order.empty()
                                && fields[selection.order.back()].valid == fields[field].valid
                                && fields[selection.order.back()].component == fields[field].component;
        if (sameAsKept)
            selection.replacedBy[field] = selection.order.back();
        else
            selection.order.push_back(field);
    }
    return selection;
}

} // namespace degrib

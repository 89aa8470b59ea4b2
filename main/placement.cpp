#include "placement.h"

#include <algorithm>
#include <vector>

namespace {

long long coveredArea(const QRect &window, const QRect &keepClear)
{
    const QRect common = window.intersected(keepClear);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QRect placeBeside(const QRect &screen, const QRect &owner, const QRect &keepClear, QSize size)
{
    size = size.boundedTo(screen.size());
    // At the owner's height, as far as the screen allows.
    const int top = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - size.height());
    const QRect right(QPoint(owner.right() + 1, top), size);
    if (screen.contains(right))
        return right;
    const QRect left(QPoint(owner.left() - size.width(), top), size);
    if (screen.contains(left))
        return left;

    // Against the screen's right or left edge, at the owner's height, the
    // screen's top or its bottom; the first that covers least wins.
    const int rightmost = screen.right() + 1 - size.width();
    const bool ownerLeansLeft = owner.center().x() <= screen.center().x();
    std::vector<int> columns = {rightmost, screen.left()};
    if (!ownerLeansLeft)
        std::swap(columns[0], columns[1]);
    QRect best;
    long long least = -1;
    for (int x : columns)
        for (int y : {top, screen.top(), screen.bottom() + 1 - size.height()}) {
            const QRect candidate(QPoint(x, y), size);
            const long long covered = coveredArea(candidate, keepClear);
            if (least < 0 || covered < least) {
                best = candidate;
                least = covered;
            }
        }
    return best;
}

WindowFit fitOnScreen(const QRect &screen, const QMargins &frame, QSize form, QPoint wanted, int scrollBar)
{
    const QSize room = screen.size().shrunkBy(frame);
    QSize client = form;
    // A scroll bar along one side can cut the other: look twice.
    bool cutWide = false, cutHigh = false;
    for (int pass = 0; pass < 2; ++pass) {
        cutWide = form.width() + (cutHigh ? scrollBar : 0) > room.width();
        cutHigh = form.height() + (cutWide ? scrollBar : 0) > room.height();
    }
    client = QSize(form.width() + (cutHigh ? scrollBar : 0), form.height() + (cutWide ? scrollBar : 0)).boundedTo(room);
    const QSize outer = client.grownBy(frame);
    const QPoint at(std::clamp(wanted.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - outer.width())),
                    std::clamp(wanted.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - outer.height())));
    return {at, client};
}
